// Reads arbitrary bytes as a request file: every line split into key, value
// and chained flag, the numbers read from values, and the rest kept for an
// EVENT line. Checks what the reader promises: keys are upper case and hold
// no blank, the rest is always a suffix of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "language/leading_number.h"
#include "language/request_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RequestText text(bytes);
    while (const auto line = text.nextLine()) {
        const RequestLine parsed = parseRequestLine(*line);
        for (char c : parsed.key)
            if ((c >= 'a' && c <= 'z') || c == ' ') std::abort();
        (void)leadingNumber(parsed.value);
        const std::string_view rest = text.rest();
        if (rest.size() > bytes.size() || bytes.compare(bytes.size() - rest.size(), rest.size(), rest) != 0)
            std::abort();
    }
    return 0;
}
