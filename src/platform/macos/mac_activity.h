#pragma once
// The process activity on Foundation's NSProcessInfo.

#include <memory>

#include "platform/process_activity.h"

namespace tarnwick::macos {

/// beginActivityWithOptions:reason: for user-initiated work that the system may still sleep
/// through on idle (Tarnwick's nudges keep the session from going idle), and endActivity:.
class MacProcessActivity final : public ProcessActivity {
 public:
  MacProcessActivity();
  ~MacProcessActivity() override;
  void begin(const std::string& reason) override;
  void end() override;

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace tarnwick::macos
