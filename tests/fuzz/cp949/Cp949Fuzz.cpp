// libFuzzer target: bytes that may be text in the Korean code page, read the ways the program
// reads such text (legacy settings, Access text fields, driver text), and the text cut to a
// buffer's size.
#include "platform/CodePage.h"
#include "pos_sources/jet/JetFunctions.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tolvex;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (auto text = cp949ToUtf8(bytes)) {
        require(isValidUtf8(*text));
        // What was read from the code page can be written back to it.
        require(utf8ToCp949(*text).has_value());
    }

    // A legacy text is read one way or the other, never a mix: kept as it is (a byte-order
    // mark says UTF-8 whatever follows) or read from the code page.
    const std::string legacy = decodeLegacyText(bytes);
    const auto korean = cp949ToUtf8(bytes);
    require(legacy == bytes || (korean && legacy == *korean));
    if (isValidUtf8(bytes))
        require(isValidUtf8(legacy));

    const std::string field = jet::ansiToUnicode(bytes);
    require(isValidUtf8(field));
    (void)jet::unicodeToAnsi(field);

    if (isValidUtf8(legacy)) {
        const std::size_t limit = size == 0 ? 0 : data[0] % (legacy.size() + 1);
        const std::string cut = cutUtf8(legacy, limit);
        require(cut.size() <= limit && isValidUtf8(cut));
        require(legacy.compare(0, cut.size(), cut) == 0);
    }
    return 0;
}
