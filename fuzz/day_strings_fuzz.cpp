// The day strings on any stored text: a stored day becomes 24 hours, and the grid gives back seven day strings
// of 24 characters "0"/"1" that turn into the same grid again.
#include "editor/schedule.h"
#include "require.h"

#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

using gb::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    gb::DayStrings days;
    for (auto& day : days) {
        day = gb::LoadDay(input.ConsumeBool() ? gb::FieldValue() : gb::FieldValue(input.ConsumeRandomLengthString(40)));
    }
    gb::HourGrid grid = gb::GridFromDays(days);
    gb::SetDay(grid, input.ConsumeIntegral<int>());
    gb::ResetDay(grid, input.ConsumeIntegral<int>());
    gb::ToggleHour(grid, input.ConsumeIntegral<int>());
    const gb::DayStrings stored = gb::UurNaarString(grid);
    for (const auto& day : stored) {
        Require(day.size() == gb::HoursPerDay && day.find_first_not_of("01") == std::string::npos);
    }
    Require(gb::GridFromDays(stored) == grid);
    return 0;
}
