// The toolkit's headers that the window libraries include, precompiled once
// for all of them (see ampertrace_window_code): the widgets, painting and
// the standard library pieces in common use.
#pragma once

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
