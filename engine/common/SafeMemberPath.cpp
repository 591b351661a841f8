#include "engine/common/SafeMemberPath.h"

namespace tavrin {

std::string SafeMemberPath(const std::string& memberName)
{
    std::string result;
    std::string component;
    auto flush = [&] {
        if (!component.empty() && component != "." && component != "..") {
            if (!result.empty())
                result += '/';
            result += component;
        }
        component.clear();
    };
    for (const char c : memberName) {
        if (c == ':')
            continue;
        if (c == '/' || c == '\\')
            flush();
        else
            component += c;
    }
    flush();
    return result;
}

} // namespace tavrin
