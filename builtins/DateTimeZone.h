#pragma once
// The time zone of the date built-ins (date_set_timezone): local time when set, else UTC.

extern bool g_DateLocalTimeZone;
