// The cloud account record; see CLDUser.h.
#include "app/cloud/CLDUser.h"

#include "app/cloud/CloudValues.h"

#include <cstdio>

// Converts the account record between JSON and its fields, with the same twelve keys in both
// directions so that a stored account can be read back. parameterDictionary includes the password
// and the access token, so its result must not be logged; description is the form for logs and
// takes both out first.
CLDUser CLDUser::userWithInfoDict(const nlohmann::json &dict)
{
    CLDUser user;
    user.userID = cloudvalue::integer(dict, "user_id");
    user.isOpenService = cloudvalue::integer(dict, "is_open_service");
    user.updateTimestamp = cloudvalue::integer(dict, "update_timestamp");
    user.username = cloudvalue::text(dict, "username");
    user.password = cloudvalue::text(dict, "password");
    user.email = cloudvalue::text(dict, "email");
    user.mobile = cloudvalue::text(dict, "mobile");
    user.ecsIP = cloudvalue::text(dict, "ecs_ip");
    user.ecsPort = cloudvalue::text(dict, "ecs_port");
    user.ecsIP2 = cloudvalue::text(dict, "ecs_ip2");
    user.ecsPort2 = cloudvalue::text(dict, "ecs_port2");
    user.accessToken = cloudvalue::text(dict, "access_token");
    return user;
}

nlohmann::json CLDUser::parameterDictionary() const
{
    return {
        { "user_id", userID },
        { "is_open_service", isOpenService },
        { "update_timestamp", updateTimestamp },
        { "username", username },
        { "password", password },
        { "email", email },
        { "mobile", mobile },
        { "ecs_ip", ecsIP },
        { "ecs_port", ecsPort },
        { "ecs_ip2", ecsIP2 },
        { "ecs_port2", ecsPort2 },
        { "access_token", accessToken },
    };
}

std::string CLDUser::description() const
{
    // This is a separate copy, so the erasing below leaves the record's own credentials in place.
    // A new secret field needs its own erase here, because every other key is printed.
    nlohmann::json shown = parameterDictionary();
    shown.erase("password");
    shown.erase("access_token");
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void *>(this));
    return "CLDUser : " + std::string(address) + " " + shown.dump();
}
