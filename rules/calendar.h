#pragma once
// Gregorian calendar facts shared by the date checks of the pages, the clock answers and the
// command-line tool's clock argument.

namespace ql::rules {

constexpr bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days of `month` (1 to 12) in `year`.
constexpr int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// True for a day of the calendar with a four-digit year (1 to 9999): a month 1 to 12 and
// a day that month has. Any int is safe to ask about.
constexpr bool IsCalendarDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

}  // namespace ql::rules
