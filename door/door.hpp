// The door program's shared state, passed by reference to every operation,
// and the trampoline that runs it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "door/door_service.hpp"
#include "library/layout.hpp"
#include "library/library_lock.hpp"
#include "library/review_files.hpp"
#include "platform/data_dir.hpp"

namespace qlb {

struct Door;

// An operation runs until it must draw another screen and returns that next
// step; the main loop runs steps until one returns an empty Step. So the
// stack stays flat however long a caller stays.
struct Step {
  using Fn = Step (*)(Door&);
  Fn fn = nullptr;
  Step(Fn f = nullptr) : fn(f) {}  // NOLINT: implicit by design
  explicit operator bool() const { return fn != nullptr; }
};

// Jumps out of a deep wait, caught by the main loop.
struct GoToMenu {};   // abandon the operation, draw the main menu
struct LeaveDoor {};  // the exit sequence (idle time-out)

// Enter A Review's state for one run.
struct EntryState {
  int16_t target_record = 0;  // a blank record to reuse, or one past the last
  bool editing = false;
};

// Read Subject Reviews' state for one search.
constexpr int kMatchListSize = 100;
struct SearchState {
  int subject = 0;   // S
  int type = 0;      // T: 1..3, 4 = all
  std::string date;  // D as typed, "" = no limit
  int month = 0, day = 0, year = 0;
  std::array<int16_t, kMatchListSize + 1> matches{};  // places 1..100
};

// The operations of the main menu's choices 1 to 5, filled in by the program
// (see app/operations) so door/ does not depend on the subsystems above it.
struct MenuOperations {
  Step::Fn read_a_review = nullptr;
  Step::Fn read_subject_reviews = nullptr;
  Step::Fn enter_review = nullptr;
  Step::Fn delete_review = nullptr;
  Step::Fn help_menu = nullptr;
};

constexpr int kSubjectMax = 54;

struct Door {
  Door(DoorService& service, const DataDir& data_dir) : io(service), data_dir(data_dir) {}

  DoorService& io;          // exchange fields and run-time operations
  const DataDir& data_dir;  // where the data files live, opened once
  std::string bulletin_file_name;

  ReviewFiles files;
  ReviewRecord review;  // the working review
  EntryState entry;
  SearchState search;
  int set_start = 1;  // first record number of Read A Review's title set

  // Subject tables (subjects.hpp).
  std::array<std::string, kSubjectMax + 1> subject_names;
  int subject_count = 0;

  // Watchdog (input.hpp).
  double last_activity = 0;
  int idle_warnings = 0;

  MenuOperations operations;

  // How the exit sequence was reached, for the door log: "exit", "idle" or
  // "time limit".
  const char* ending = "exit";
};

// Runs steps from `first` until the door ends; GoToMenu, LeaveDoor,
// TimeExpired and CarrierLost are handled here.
void run_door(Door& d, Step first);

}  // namespace qlb
