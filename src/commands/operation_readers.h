// The boundary's own argument readers of the operation table's rows whose
// argument record does not map one to one onto the body's arguments
// (Declaration::read_on_boundary). Each answers the body's arguments as a
// std::tuple and throws the codec's DecodeError like the generic reader.
#pragma once

#include <any>

#include "models/record_codec.h"

namespace vk::commands::operation_readers {

// The boundary reads both "days" and "daysAhead" for the upcoming items and
// the reminders, so a value that does not fit in either drops both (the
// Lenient reading); the upcoming items take "days", the reminders
// "daysAhead" and else "days".
std::any upcoming_days(const models::Json& args);
std::any reminder_days(const models::Json& args);

}  // namespace vk::commands::operation_readers
