// The "About the Software" window: the product name and version, an ownership line and a
// disclaimer, and an OK button.
#pragma once

#include <QDialog>
#include <QLabel>

class TAboutForm : public QDialog {
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    QLabel* VersionLabel() const { return version; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* version;
};
