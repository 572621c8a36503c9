// The "Emulator Options" window: tabs of switches that the emulation does not read. Only the
// automatic speed box has an effect here: it disables the speed bar while ticked.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QSlider>
#include <QTabWidget>

class TOptionsForm : public QDialog {
public:
    explicit TOptionsForm(QWidget* parent = nullptr);

    QTabWidget* Pages() const { return pages; }
    QSlider* SpeedBar() const { return speedBar; }
    QCheckBox* ChkSpeed() const { return chkSpeed; }

private:
    QTabWidget* pages;
    QSlider* speedBar;
    QCheckBox* chkSpeed;
};
