// What a fleet keeps between its runs, as real devices and servers keep
// theirs: one JSON file, fleet-state.json, in a folder the fleet is given
// (FleetConfig::stateFolder; `wqsim --state DIR`). The fleet reads it at
// start and writes it while it runs and at its stop (Fleet.cpp):
//   {
//     "version": 1,
//     "cameras": { "<device ID>": { "user": "...", "password": "...",
//                                   "settings": { ... } } },
//     "peers":   { "<peer name>": <what that peer's role keeps> },
//     "ports":   { "<peer name>": <the port it listened on> }
//   }
// The file holds the devices' and accounts' passwords in clear, as the
// devices themselves do: the folder is made for its owner alone (0700) and
// the file readable by its owner alone (0600).
//
// The file is read back from outside the process: its reader takes at most
// kMaxBytes, and a file it cannot use whole (too large, not JSON or nested
// deeper than the JSON bound, a part or a peer's state of the wrong shape,
// another version) gives the empty state (a fresh fleet)
// with the reason, and is set aside as fleet-state.json.damaged so that the
// next write does not take it away unseen.
//
// Plain functions of one object; not shared between threads.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace sim {

class FleetStateFile {
public:
    static constexpr size_t kMaxBytes = 8u << 20;
    static constexpr int kVersion = 1;
    static constexpr const char *kFileName = "fleet-state.json";

    explicit FleetStateFile(std::string folder);

    std::string path() const;
    // The state the last run wrote, checked: always an object with
    // "cameras", "peers" and "ports" objects (empty for a fresh fleet). A
    // missing file is a fresh fleet without a problem; a file that cannot be
    // used puts the reason into *problem.
    nlohmann::json read(std::string *problem) const;
    // The state checked as read() checks it: the empty state and the reason
    // when it is not whole.
    static nlohmann::json check(const std::string &text, std::string *problem);
    // Writes the state whole: a new file put in place of the old one.
    bool write(const nlohmann::json &state, std::string *error) const;

    // The empty state.
    static nlohmann::json fresh();

private:
    std::string folder_;
};

} // namespace sim
