#pragma once

#include <QString>

namespace zova {

// The rich texts of the about box and of the user guide.
QString about_text();
QString guide_text();

} // namespace zova
