/*
 * Words an entry's replacement history: the time of a record, whether there is anything to tell,
 * and why restore stops early. has_history and history_problem read the same chain and agree that
 * a damaged record with no step before it is not history.
 */
#include "hostkit/history.h"

#include <cstdio>

#include "hostkit/findings.h"

namespace hostkit {

std::string utc_text(int32_t time) {
    // Days since 1970 to a civil date, in the proleptic Gregorian calendar (eras of 400
    // years), so that no system's time functions are needed.
    const int64_t seconds = time;
    // Rounds down, also before 1970: -1 gives day -1 and second 86399, so 23:59:59 on 1969-12-31.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const int64_t in_day = seconds - days * 86400;
    // Counts from 0000-03-01 instead, so that a leap day falls at the end of its year.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_index = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    // Month index 0 is March; 10 and 11 are January and February of the next civil year.
    const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(in_day / 3600),
                  static_cast<long long>(in_day / 60 % 60), static_cast<long long>(in_day % 60));
    return text;
}

bool has_history(const pod::Chain& chain) {
    return !chain.steps.empty() ||
           (chain.end != pod::ChainEnd::first_data && chain.end != pod::ChainEnd::half_marked);
}

std::string history_problem(const pod::Chain& chain) {
    if (chain.end == pod::ChainEnd::foreign) {
        return "a record of entry @" + std::to_string(chain.last.record.index) +
               " stands in front: restore refuses it";
    }
    // After at least one step the same damage is reported, because it cuts off older data.
    if (chain.steps.empty() && chain.end == pod::ChainEnd::half_marked) return {};
    return chain_problem(chain);
}

}  // namespace hostkit
