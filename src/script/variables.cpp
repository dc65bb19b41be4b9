#include "script/variables.h"

namespace velt {

void RandomSource::Seed(uint64_t seed) { state_ = seed; }
uint32_t RandomSource::Next() { return 0; }

int32_t VariableStore::ReadVariable(uint16_t) { return 0; }
int32_t VariableStore::ReadValue(uint16_t) { return 0; }
void VariableStore::WriteVariable(uint16_t, int32_t) {}
bool VariableStore::TestF(size_t) const { return false; }
void VariableStore::SetF(size_t, bool) {}
bool VariableStore::TestE(size_t) const { return false; }
void VariableStore::SetE(size_t, bool) {}
void VariableStore::SetReadFlag(uint32_t) {}
void VariableStore::ClearReadFlag(uint32_t) {}
bool VariableStore::IsRead(uint32_t) const { return false; }
void VariableStore::SetSeenFlag(uint32_t) {}
void VariableStore::ClearSeenFlag(uint32_t) {}
bool VariableStore::IsSeen(uint32_t) const { return false; }
void VariableStore::ClearForNewGame() {}

}  // namespace velt
