#include <exception>
#include <string>

#include "door/door.hpp"
#include "door/errors.hpp"
#include "door/exit.hpp"
#include "door/main_menu.hpp"

namespace qlb {

void run_door(Door& d, Step first) {
  for (Step s = first; s;) {
    try {
      s = s.fn(d);
    } catch (const GoToMenu&) {
      s = main_menu;
    } catch (const LeaveDoor&) {
      d.ending = "idle";
      s = exit_door;
    } catch (const CallerIdle&) {
      d.ending = "idle";
      s = exit_door;  // silent at a pause: the same good-bye as at a prompt
    } catch (const TimeExpired&) {
      d.ending = "time limit";
      s = time_expired;
    } catch (const CarrierLost&) {
      // The caller is gone: end quietly with the files closed.
      s = end_on_hang_up(d);
    } catch (const FileError& e) {
      report_failure(d, e.number, e.place, e.what());
    } catch (const LockTimeout& e) {
      // Another program kept the library for the whole bounded wait: the
      // caller is told (error 70), the log says why, and the door ends.
      report_failure(d, e.number, e.place, e.what());
    } catch (const std::bad_alloc&) {
      report_failure(d, 7, kPlaceNone, "out of memory");
    }
  }
}

}  // namespace qlb
