// The one way a failure travels to a caller: a code and the message a user
// reads. Code 0 with no message is success. A Status is never dropped
// unread: the compiler refuses a call whose Status is ignored.
#pragma once

#include <string>
#include <utility>

struct [[nodiscard]] Status {
    int code = 0;
    std::string message;

    bool Ok() const { return code == 0 && message.empty(); }
};

inline Status Failure(int code, std::string message)
{
    return Status{code == 0 ? 1 : code, std::move(message)};
}

// A failure and a further one that followed from it, said in that order:
// first's code with both messages. When either is Ok, the other.
inline Status Followed(Status first, const Status& then)
{
    if (first.Ok())
        return then;
    first.message += then.message;
    return first;
}
