#include "script/container.h"

#include "base/bytes.h"
#include "script/records.h"

namespace velt {

const std::string* CompiledScript::String(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= strings.size()) return nullptr;
    return &strings[static_cast<size_t>(index)];
}

int CompiledScript::FindLabel(std::string_view name) const {
    for (size_t i = 0; i < label_names.size(); ++i) {
        if (label_names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

std::vector<uint8_t> WriteContainer(const CompiledScript&) { return {}; }

ContainerReadResult ReadContainer(std::span<const uint8_t>, CompiledScript& out) {
    out = {};
    return {false, "not implemented"};
}

ContainerReadResult CheckCode(std::span<const uint8_t>) { return {false, "not implemented"}; }

}  // namespace velt
