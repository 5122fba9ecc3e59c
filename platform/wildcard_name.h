// DOS wildcard destinations: a name with '*' and '?' applied to a source name,
// as COPY and REN do ("*.BAK" on "A.TXT" gives "A.BAK").
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The name the mask gives the source name: in the name and in the extension
// apart, '?' keeps the source's character, '*' the rest of the source's part,
// any other character replaces. A mask without wildcards is the name itself.
std::string applyWildcardMask(std::string_view mask, std::string_view sourceName);

}  // namespace platform
