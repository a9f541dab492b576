/*
 * Counts table rows against a limit and throws when a charge would pass it.
 */
#include "mp4/RowBudget.h"

#include "mp4/Mpeg4Exception.h"

void RowBudget::charge(const char* operation, uint64_t count) {
    // Comparing with limit_ - count avoids a sum that could wrap. With limit 100 and 90 used, 10
    // more fit and 11 throw, leaving used_ at 90.
    if (count <= limit_ && used_ <= limit_ - count) {
        used_ += count;
        return;
    }
    throw Mpeg4Exception(ExceptionType::errorStop, Mpeg4Exception::mpeg4IndexOutOfRange,
                         std::string("SampleTable::") + operation + "() " + std::to_string(count) +
                             " more rows after " + std::to_string(used_) + " exceed the limit of " +
                             std::to_string(limit_) + " rows of the file's sample tables" +
                             (place_.empty() ? "" : " in " + place_));
}
