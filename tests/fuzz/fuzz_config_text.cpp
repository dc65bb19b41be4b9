// Arbitrary bytes as a settings file and as the readable text form: decoding never reads out of
// bounds, a dump always builds back to the same bytes, and any text either builds or is refused.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "game/config_text.h"
#include "game/installation_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    velt::InstallationSettings settings = velt::DecodeInstallationSettings(bytes);
    if (settings.screenWidth < 1 || settings.screenHeight < 1) std::abort();

    std::string text = velt::DumpConfigText(bytes);
    std::string error;
    auto rebuilt = velt::BuildConfigFromText(text, &error);
    if (!rebuilt || !std::equal(rebuilt->begin(), rebuilt->end(), bytes.begin(), bytes.end()))
        std::abort();

    auto built = velt::BuildConfigFromText(
        std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (built) velt::DecodeInstallationSettings(*built);
    return 0;
}
