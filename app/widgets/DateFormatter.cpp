// The screens' date category; see DateFormatter.h.
#include "app/widgets/DateFormatter.h"

std::optional<double> DateFormatter::endOfTheDayZeroSecond(std::optional<double> date)
{
    if (!date)
        return std::nullopt;
    return dateFromLocalTimeString(dateString(*date) + " 23:59:00");
}
