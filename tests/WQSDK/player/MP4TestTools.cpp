// Outside checks of MP4 files; see MP4TestTools.h.
#include "tests/WQSDK/player/MP4TestTools.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace mp4test {

namespace {

// Wraps a path in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so a'b becomes 'a'\''b'.
std::string quoted(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs the command through the shell and returns what it wrote to standard output. The exit status
// is dropped, so callers judge by the text alone; a pipe that can't be opened gives an empty
// string.
std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// "key=value|key=value" fields of one compact line after its section name.
std::string field(const std::string &line, const std::string &key)
{
    // The leading bar and the equals sign make the whole key match: "width" is not found inside
    // "coded_width=".
    const std::string needle = "|" + key + "=";
    const size_t at = line.find(needle);
    if (at == std::string::npos)
        return {};
    const size_t begin = at + needle.size();
    const size_t end = line.find('|', begin);
    // The value ends at the next bar or at the end of the line, so
    // "stream|codec_name=h264|width=320" gives "h264" for codec_name.
    return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

} // namespace

Probe probe(const std::string &path)
{
    Probe p;
    // One run prints both the stream line and a line per packet. Error text is merged in, but it
    // is skipped below unless it starts with one of the two section names.
    const std::string out =
        run("ffprobe -v error -select_streams v:0 -of compact "
            "-show_entries stream=codec_name,width,height,time_base,r_frame_rate,duration "
            "-show_entries packet=flags,duration " +
            quoted(path) + " 2>&1");
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind from position 0 tests the start of the line without searching further.
        if (line.rfind("stream|", 0) == 0) {
            p.ok = true;
            p.codec = field(line, "codec_name");
            p.width = std::atoi(field(line, "width").c_str());
            p.height = std::atoi(field(line, "height").c_str());
            p.timeBase = field(line, "time_base");
            p.frameRate = field(line, "r_frame_rate");
            p.duration = std::atof(field(line, "duration").c_str());
        } else if (line.rfind("packet|", 0) == 0) {
            if (field(line, "flags").find('K') != std::string::npos) {
                ++p.keyFrames;
                // Taken before frames is raised, so positions count from 0.
                p.keyIndexes.push_back(int(p.frames));
            }
            // A duration that is absent or not a number is stored as 0, which keeps durations in
            // step with frames.
            p.durations.push_back(std::atoll(field(line, "duration").c_str()));
            ++p.frames;
        }
    }
    return p;
}

AudioProbe audioProbe(const std::string &path)
{
    AudioProbe p;
    // -count_packets makes ffprobe read through the stream; without it nb_read_packets has no
    // count to report.
    const std::string out = run("ffprobe -v error -select_streams a:0 -count_packets -of compact "
                                "-show_entries stream=codec_name,profile,sample_rate,channels,nb_read_packets " +
                                quoted(path) + " 2>&1");
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("stream|", 0) != 0)
            continue;
        p.ok = true;
        p.codec = field(line, "codec_name");
        p.profile = field(line, "profile");
        p.sampleRate = std::atoi(field(line, "sample_rate").c_str());
        p.channels = std::atoi(field(line, "channels").c_str());
        p.packets = std::atoll(field(line, "nb_read_packets").c_str());
    }
    return p;
}

std::vector<std::vector<uint8_t>> rawAacFrames(const std::string &name)
{
    sim::Bytes d;
    EXPECT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/" + name, &d)) << name;
    std::vector<std::vector<uint8_t>> out;
    size_t i = 0;
    // Seven bytes is the shortest ADTS header, and the twelve set bits are its sync word. Losing
    // sync ends the walk with the frames found so far.
    while (i + 7 <= d.size() && d[i] == 0xFF && (d[i + 1] & 0xF0) == 0xF0) {
        // The 13-bit frame length is spread over three bytes and includes the header. Low bits 0,
        // then 0x20 and 0x7F, give 256 + 3 = 259.
        const size_t len = (size_t(d[i + 3] & 3) << 11) | (size_t(d[i + 4]) << 3) | (d[i + 5] >> 5);
        const size_t header = (d[i + 1] & 1) ? 7 : 9; // protection absent: no CRC
        // A frame must hold payload and end inside the clip. This also keeps the walk moving
        // forward.
        if (len <= header || i + len > d.size())
            break;
        out.emplace_back(d.begin() + long(i + header), d.begin() + long(i + len));
        i += len;
    }
    return out;
}

std::string decodeErrors(const std::string &path)
{
    // ffmpeg logs to standard error while the pipe carries standard output, hence the redirection.
    // The null muxer discards the decoded result, and -nostdin keeps ffmpeg off the test's input.
    return run("ffmpeg -nostdin -v error -i " + quoted(path) + " -f null - 2>&1");
}

int64_t decodedFrames(const std::string &path)
{
    // The csv form without a section name leaves a bare number for atoll, so errors are thrown
    // away here rather than merged. No output counts as 0.
    const std::string out = run("ffprobe -v error -select_streams v:0 -count_frames -of csv=p=0 "
                                "-show_entries stream=nb_read_frames " +
                                quoted(path) + " 2>/dev/null");
    return std::atoll(out.c_str());
}

std::vector<std::vector<uint8_t>> samples(const std::string &path)
{
    std::vector<std::vector<uint8_t>> out;
    AVFormatContext *ctx = nullptr;
    // A failed open leaves no context to close, so returning here leaks nothing.
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        return out;
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        // The bytes are copied before the packet is unreferenced, since its buffer may go with the
        // reference.
        out.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return out;
}

std::vector<sim::StreamFrame> clipFrames(const std::string &name, int32_t frameRate)
{
    sim::Bytes clip;
    EXPECT_TRUE(sim::readClip(wqtest::sourceDir() + "/resources/media/" + name, &clip)) << name;
    return sim::h264Frames(clip, frameRate);
}

std::vector<int> nalTypes(const sim::Bytes &frame)
{
    std::vector<int> out;
    // Adding to i rather than subtracting from size() avoids unsigned wrap-around on frames under
    // three bytes, and leaves room for the header byte after the start code.
    for (size_t i = 0; i + 3 < frame.size(); ++i) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) {
            // The low five bits are the H.264 type: 0x67 gives 7, 0x65 gives 5. A four-byte start
            // code matches from its second zero, so it is counted once.
            out.push_back(frame[i + 3] & 0x1F);
            i += 2;
        }
    }
    return out;
}

std::string tempPath(const std::string &name)
{
    // Numbers the paths within this process, so two calls with the same name don't collide.
    static int counter = 0;
    const std::string dir = wqtest::tempHome() + "/mp4-tests";
    // The result is ignored because the directory already exists from the second call on.
    mkdir(dir.c_str(), 0700);
    const std::string path = dir + "/" + std::to_string(++counter) + "-" + name;
    // Clears a file left under the same number by an earlier run.
    std::remove(path.c_str());
    return path;
}

bool fileExists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

} // namespace mp4test
