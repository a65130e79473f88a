#pragma once
// The one QApplication of a widget test program. Every program that links
// the test support has it from before its first test to after its last
// (offscreen, as ctest sets QT_QPA_PLATFORM).

#include <QApplication>

QApplication& TestApplication();
