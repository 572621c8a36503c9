#include "ui/Formabout.h"

#include "ui/WindowFit.h"

#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

// A small drawn logo: a chip with the letter V.
QPixmap Logo() {
    QPixmap logo(96, 96);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 30, 40));
    painter.setPen(QPen(QColor(200, 200, 210), 2));
    for (int i = 0; i < 4; ++i) {
        int at = 22 + i * 16;
        painter.drawLine(at, 4, at, 16);
        painter.drawLine(at, 80, at, 92);
        painter.drawLine(4, at, 16, at);
        painter.drawLine(80, at, 92, at);
    }
    painter.drawRoundedRect(16, 16, 64, 64, 6, 6);
    painter.setPen(QColor(90, 200, 255));
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(16, 16, 64, 64), Qt::AlignCenter, "V");
    return logo;
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About the Software");
    setModal(true);
    auto* grid = new QGridLayout(this);
    auto* logo = new QLabel(this);
    logo->setPixmap(Logo());
    grid->addWidget(logo, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(BoldLabel("VELK Z80 Board Emulator", this), 0, 1);
    version = BoldLabel("Version", this);
    grid->addWidget(version, 1, 1);
    auto* owner = new QLabel("An open-source emulator of the VELK board, written by its "
                             "contributors.",
                             this);
    owner->setWordWrap(true);
    grid->addWidget(owner, 2, 1);
    auto* disclaimer =
        new QLabel("Built with Qt and SDL. Provided as is, without any warranty.", this);
    disclaimer->setWordWrap(true);
    grid->addWidget(disclaimer, 3, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(line, 4, 0, 1, 2);
    auto* ok = new QPushButton("OK", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(ok, 5, 1, Qt::AlignRight);
    FixWindowSize(this, QSize(416, 249));
}

void TAboutForm::showEvent(QShowEvent* event) {
    version->setText("Version 1.3 for Win32");
    QDialog::showEvent(event);
}
