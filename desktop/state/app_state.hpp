#pragma once
// Process-wide state of the backend: the settings record and the meeting record, each
// behind its own lock that is held only to copy or replace the record. No operation holds
// both locks. Safe to call from any thread.
#include <functional>
#include <mutex>

#include "state/app_settings.hpp"
#include "state/meeting_state.hpp"

namespace vantiro::desktop {

class AppState {
 public:
  AppSettings settings() const {
    std::lock_guard lock(settings_mutex_);
    return settings_;
  }
  void replace_settings(AppSettings settings) {
    std::lock_guard lock(settings_mutex_);
    settings_ = std::move(settings);
  }

  MeetingState meeting() const {
    std::lock_guard lock(meeting_mutex_);
    return meeting_;
  }
  // Runs `change` on the record with its lock held; keep it to plain assignments.
  void update_meeting(const std::function<void(MeetingState&)>& change) {
    std::lock_guard lock(meeting_mutex_);
    change(meeting_);
  }

 private:
  mutable std::mutex settings_mutex_;
  AppSettings settings_;
  mutable std::mutex meeting_mutex_;
  MeetingState meeting_;
};

}  // namespace vantiro::desktop
