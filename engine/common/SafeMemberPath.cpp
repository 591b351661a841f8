#include "engine/common/SafeMemberPath.h"

namespace tavrin {

std::string SafeMemberPath(const std::string& memberName)
{
    std::string result;
    std::string component;
    auto flush = [&] {
        // No file name can hold a zero byte: a component with one keeps it as %00 (and
        // its '%' as %25), the way unreadable names are saved, rather than losing all
        // that follows it.
        if (component.find('\0') != std::string::npos) {
            std::string escaped;
            for (const char c : component)
                escaped += c == '\0' ? std::string("%00") : c == '%' ? std::string("%25") : std::string(1, c);
            component = std::move(escaped);
        }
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

std::string SafeMemberPath(const std::string& memberName, std::uint32_t distinctNumber)
{
    std::string path = SafeMemberPath(memberName);
    if (distinctNumber != 0 && !path.empty())
        path += "~" + std::to_string(distinctNumber);
    return path;
}

} // namespace tavrin
