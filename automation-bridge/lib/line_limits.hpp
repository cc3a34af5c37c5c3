// The sizes the two ends of the extension's connection keep to. Header only:
// the native host uses them without linking the bridge.
#pragma once

#include <cstddef>

namespace automation_bridge {

// The largest native message the native host takes from the extension.
inline constexpr std::size_t kMaxExtensionMessage = 8 * 1024 * 1024;

// The largest line the bridge reads from a paired connection: whatever
// message the native host took, as the line it writes. The host writes each
// message again in compact form, which may make it longer: a number is written
// out from its value, so "1E14," (5 bytes) becomes "100000000000000.0," (18),
// the most any JSON text grows (white space, escapes and other numbers only
// keep or lose bytes). Four times the message covers that, and still bounds
// what a paired peer can make the program hold.
inline constexpr std::size_t kMaxPairedLine = 4 * kMaxExtensionMessage;

// The longest line, without its "\n", that the native host passes on to the
// browser: the most the browser takes in one native message to an extension.
inline constexpr std::size_t kMaxBrowserMessage = 1'000'000;

}  // namespace automation_bridge
