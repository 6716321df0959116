#pragma once
// The three kinds of device the program talks to and reads files of.
namespace kx {

enum class DeviceKind { Locator, Transmitter, SignalGenerator };

// Transmitters and signal generators write the short event records; locators the long ones.
constexpr bool TransmitterKind(DeviceKind kind) { return kind != DeviceKind::Locator; }

} // namespace kx
