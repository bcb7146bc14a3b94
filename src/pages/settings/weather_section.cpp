#include "pages/settings/weather_section.h"

namespace lumenfold {

WeatherSection::WeatherSection(QWidget* parent) : QWidget(parent) {}

}  // namespace lumenfold
