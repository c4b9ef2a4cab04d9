// The one way a failure travels to a caller: a code and the message a user
// reads. Code 0 with no message is success.
#pragma once

#include <string>
#include <utility>

struct Status {
    int code = 0;
    std::string message;

    bool Ok() const { return code == 0 && message.empty(); }
};

inline Status Failure(int code, std::string message)
{
    return Status{code == 0 ? 1 : code, std::move(message)};
}
