#pragma once

#include <QByteArray>

class Config;
class Utf8_text_parser;

// Reads a configuration text into the configuration. The operating parameters are
// reset first; devfname and the sensor list keep their values unless the text
// states them. Servers and devices are replaced only when the whole text is
// valid. The first error is thrown as a Parse_error (an Err whose message names
// the line and column, and the file for a Utf8_file_parser); by then the
// parameters, devfname and sensors hold what the text set before the error.
// Running out of memory is an Err without a position.
void read_config(Utf8_text_parser& parser, Config& config);

// The same over UTF-8 bytes held in memory (the text view), ending at the first zero byte.
void read_config_text(const QByteArray& utf8, Config& config);
