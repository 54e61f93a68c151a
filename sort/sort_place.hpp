// The steps of a QLB-SORT run, as the place numbers of its error log
// ("Error 61 in line 106"). The library's own steps are numbered 2xx.
#pragma once

namespace qlb {

enum SortPlace : int {
  kSortPlaceNone = 0,
  kSortPlaceLock = 101,      // the exclusive session lock (70: a door is running)
  kSortPlaceCount = 102,     // REVIEW.QLD's length, the review count
  kSortPlaceOpen = 103,      // opening INDEX.QLD and TITLE.QLD
  kSortPlaceLoad = 104,      // loading the titles (9: over capacity; 62: a file too short)
  kSortPlaceRewrite = 105,   // writing REVIEW.TMP, INDEX.TMP and TITLE.TMP
  kSortPlaceBulletin = 106,  // writing LATEST.TMP, the renumbered bulletin
  kSortPlaceSync = 107,      // making the work files durable
  kSortPlaceEmpty = 108,     // deleting an empty REVIEW.QLD
  kSortPlaceLinked = 109,    // a data file that is a symbolic link (75: refused)
  kSortPlaceDropped = 110,   // records that cannot be reviews dropped (63; not a failure)
};

}  // namespace qlb
