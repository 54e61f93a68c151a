// Failures of the data files, carried as the door's error numbers.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/error.hpp"

namespace qlb {

// Places: the step that failed, shown after the error number ("Error # 61 in
// line 231."). 2xx are this library's steps.
enum Place : int {
  kPlaceNone = 0,
  // Locks.
  kPlaceOpenLock = 200,     // opening or creating QLB.LCK
  kPlaceSessionLock = 201,  // the session byte
  kPlaceWriteLock = 202,    // the write byte
  // The three data files.
  kPlaceOpenReview = 210,
  kPlaceOpenIndex = 211,
  kPlaceOpenTitle = 212,
  kPlaceReviewLength = 213,  // fstat of REVIEW.QLD (record count)
  kPlaceRecordNumber = 214,  // a record number outside 1..32767, or the library is full
  kPlaceCloseFiles = 215,
  kPlaceReadReview = 220,
  kPlaceReadIndex = 221,
  kPlaceReadTitle = 222,
  kPlaceWriteReview = 230,
  kPlaceWriteIndex = 231,
  kPlaceWriteTitle = 232,
  kPlaceSyncRecord = 233,  // syncing the record files or their directory
  kPlaceWriteJournal = 234,  // writing, syncing or clearing QLB.JNL
  kPlaceReadJournal = 235,   // opening or reading QLB.JNL
  // The bulletin.
  kPlaceOpenLatest = 240,
  kPlaceReadLatest = 241,
  kPlaceWriteLatest = 242,
  kPlaceWriteTextPage = 243,    // writing the new page beside the old one
  kPlaceReplaceTextPage = 244,  // renaming it over the old one
  // The commit of QLB-SORT's work files.
  kPlaceCommitName = 250,  // a file name the commit record cannot hold
  kPlaceWriteCommit = 251,
  kPlaceReadCommit = 252,
  kPlaceRename = 253,
  kPlaceSyncDir = 254,
  kPlaceRemoveCommit = 255,
  kPlaceRemoveWork = 256,
};

// A lock another program kept for the whole of the bounded wait (see
// library_lock.hpp). Not a FileError, so it is never retried: the door
// reports it as error 70 at `place` and ends; QLB-SORT logs it the same way.
class LockTimeout : public std::runtime_error {
 public:
  LockTimeout(int place, const std::string& what)
      : std::runtime_error(what), number(kErrPermission), place(place) {}
  int number;
  int place;
};

}  // namespace qlb
