#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <exception>

// The log file: "zelvo_tq_upload.log" in the working directory unless set_log_file names
// another. Every entry is opened, appended and closed under one process-wide mutex, so
// entries from several threads never interleave and the log survives a crash up to the last
// entry. Once an entry would take the file past the rotation size, the file is renamed to
// its name + ".1" (replacing an older one) and a new file is started. All functions return
// whether the entry reached the file; none of them throws.
bool log_msg(const QString& message);
bool log_msg(const char* utf8_message);

// Dump of binary data: prefix + "0x{01 AB FF}" (see log.cpp for the exact forms).
bool log_data(const char* prefix, const void* data, int64_t length);
// Dump of UTF-8 text: prefix + «text» when it is printable, otherwise as log_data.
bool log_utf8(const char* prefix, const void* data, int64_t length);
// Logs the unexpected-error text of a code; the caller goes on.
bool log_unexpected(uint16_t code);

// A caught exception: an Err was logged when it was made, anything else is logged now.
bool log_exception(const std::exception& e);
// The same, naming the handler that caught it.
bool log_exception(const std::exception& e, const char* handler_name);

// The texts a dump is made of, without the timestamp; exposed for the tests.
QByteArray format_data_dump(const void* data, int64_t length);
QByteArray format_utf8_dump(const void* data, int64_t length);
bool is_printable_utf8(const char* data, int64_t length);

// Where the log goes from now on; with create_folder its folder is made when an entry is
// written and the folder is missing.
void set_log_file(const QString& path, bool create_folder = false);
QString log_file();
inline constexpr qint64 default_log_rotate_size = 10 * 1024 * 1024;
// The size at which the log is rotated (tests set a small one); 0 or less: the default.
void set_log_rotate_size(qint64 bytes);

// Process-wide protocol trace switch (settings dialog); off at start, not persisted.
bool trace_enabled();
void set_trace_enabled(bool on);
