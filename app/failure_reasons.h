#pragma once

#include <string_view>
#include <system_error>

// Why a read or a write failed, in the words of a Chinese Windows or Linux: the reasons that
// the program's reads and writes can meet, whatever the platform, since its stream buffers
// give a POSIX errno value everywhere (a console's errors too, see standard_streams.h), and
// the stream error of a buffer that failed without a reason. Returns "" for a reason the table
// lacks, whose system text the failure line then keeps.
std::string_view reason_in_chinese(const std::error_code& reason);
