#pragma once

#include <QString>

// The folder of the data installed with the programs (the example device model table, the
// demo configuration): found from the program's own folder, so an installation works under
// any prefix and from an unpacked package. Needs the application object.
QString installed_data_dir();
