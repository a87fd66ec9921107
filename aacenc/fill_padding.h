// Fill elements for constant bit rate: the encoder spends fewer bits than asked on quiet or
// simple passages, and the difference is made up with fill data inside the access unit.
#pragma once

#include <cstdint>

namespace aacenc {

/// Grows the raw access unit `au` of `size` bytes by about `extraBytes` (never fewer, at most
/// one more) with fill elements placed before its end element, within `capacity`. Returns the
/// new size, or `size` when the unit does not end in an end element or there is no room.
uint32_t PadAccessUnit(uint8_t* au, uint32_t size, uint32_t capacity, uint32_t extraBytes);

}  // namespace aacenc
