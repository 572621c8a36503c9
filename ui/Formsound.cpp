// The "Sound" window.
#include "ui/Formsound.h"

#include "audio/AudioOutput.h"
#include "audio/InspectSound.h"
#include "board/Emulator.h"
#include "ui/DebugWidgets.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

// The size in pixels of each channel's scope, which DrawScope fits the samples into.
constexpr int kScopeWidth = 240;
constexpr int kScopeHeight = 48;

// The column order must match both kColumnTitles and the array built by ChannelCells.
enum TColumn {
    ColStart,
    ColPosition,
    ColLength,
    ColRate,
    ColPeriod,
    ColVolume,
    ColPan,
    ColPlaying,
    ColEnd,
    ColumnCount
};

const char* const kColumnTitles[ColumnCount] = {
    "Start", "Position", "Length", "Rate", "Period", "Volume", "Pan", "Playing", "End flag"};

QString YesNo(bool value) {
    return value ? "yes" : "no";
}

// A channel's cells in column order.
std::array<QString, ColumnCount> ChannelCells(const TChannelView& view) {
    // Start and position are shown as 5 hex digits after "$", and the rate with " Hz" appended.
    return {"$" + HexText(view.start, 5),
            "$" + HexText(view.position, 5),
            QString::number(view.length),
            QString("%1 Hz").arg(view.rate),
            QString::number(view.period),
            QString::number(view.volume),
            view.side,
            YesNo(view.playing),
            YesNo(view.ended)};
}

} // namespace

TSoundForm::TSoundForm(TEmulator& emu, TAudioOutput* audioOutput, QWidget* parent)
    : TViewerWindow(emu, parent), output(audioOutput) {
    setWindowTitle("Sound");
    BuildTable();
    labelNoOutput = new QLabel("no audio output", this);
    labelNoOutput->setObjectName("LabelNoOutput");
    // Shown only when there is no audio output.
    labelNoOutput->setVisible(output == nullptr);
    auto* grid = new QGridLayout;
    for (int c = 0; c < kChannels; ++c)
        BuildChannelRow(c, grid);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(labelNoOutput);
    layout->addLayout(grid);
    layout->addStretch();
    resize(760, 400);
}

void TSoundForm::BuildTable() {
    table = new QTableWidget(kChannels, ColumnCount, this);
    table->setObjectName("ChannelTable");
    table->setFont(DebugMonospaceFont());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    QStringList titles;
    for (const char* title : kColumnTitles)
        titles << title;
    table->setHorizontalHeaderLabels(titles);
    QStringList rows;
    for (int c = 0; c < kChannels; ++c)
        rows << QString("Channel %1").arg(c);
    table->setVerticalHeaderLabels(rows);
    for (int c = 0; c < kChannels; ++c)
        for (int column = 0; column < ColumnCount; ++column)
            table->setItem(c, column, new QTableWidgetItem);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TSoundForm::BuildChannelRow(int c, QGridLayout* grid) {
    grid->addWidget(new QLabel(QString("Channel %1").arg(c), this), c, 0);
    auto* scope = new QLabel(this);
    scope->setObjectName(QString("Scope%1").arg(c));
    scope->setFixedSize(kScopeWidth, kScopeHeight);
    scopeLabels[c] = scope;
    grid->addWidget(scope, c, 1);
    // Pairs each button's name with the array it fills. The loop builds Mute in column 2 and Solo
    // in column 3, with names such as BtnMute0 and BtnSolo0.
    const std::pair<const char*, std::array<QPushButton*, kChannels>*> kinds[] = {
        {"Mute", &muteButtons}, {"Solo", &soloButtons}};
    int column = 2;
    for (const auto& [name, buttons] : kinds) {
        auto* button = new QPushButton(name, this);
        button->setObjectName(QString("Btn%1%2").arg(name).arg(c));
        button->setCheckable(true);
        // Without an output the buttons are disabled, since ApplyAudible would have nothing to
        // tell.
        button->setEnabled(output != nullptr);
        // Every toggle recomputes the whole state from all the buttons, not just from the one that
        // changed.
        connect(button, &QPushButton::toggled, this, [this] { ApplyAudible(); });
        (*buttons)[c] = button;
        grid->addWidget(button, c, column++);
    }
}

void TSoundForm::RefreshView() {
    ShowChannels();
    ShowScopes();
}

void TSoundForm::ShowChannels() {
    // std::as_const selects the const GetBoard, so this path only reads the audio state.
    const TVELKAudioSystem::TState& state = std::as_const(emulator).GetBoard().audio->State();
    for (int c = 0; c < kChannels; ++c) {
        const std::array<QString, ColumnCount> cells = ChannelCells(InspectChannel(state, c));
        for (int column = 0; column < ColumnCount; ++column) {
            QTableWidgetItem* item = table->item(c, column);
            // A cell's text is set only when it differs, so unchanged cells are left alone.
            if (item->text() != cells[column]) item->setText(cells[column]);
        }
    }
}

void TSoundForm::ShowScopes() {
    // Without an output the scope labels stay empty and scopes keeps its default images.
    if (!output) return;
    // One buffer of kScopeSamples is reused for every channel. CopyScope returns how many samples
    // it filled, and only that many are drawn.
    std::vector<int16_t> samples(kScopeSamples);
    for (int c = 0; c < kChannels; ++c) {
        const size_t count = output->CopyScope(c, samples.data(), samples.size());
        // The picture is kept so that ScopeImage can return what was last drawn.
        scopes[c] = DrawScope(samples.data(), count, kScopeWidth, kScopeHeight);
        scopeLabels[c]->setPixmap(QPixmap::fromImage(ToQImage(scopes[c])));
    }
}

void TSoundForm::ApplyAudible() {
    if (!output) return;
    // Bit c stands for channel c. For example, muting channel 0 and soloing channel 2 gives muted
    // = 0x01 and soloed = 0x04.
    uint8_t muted = 0, soloed = 0;
    for (int c = 0; c < kChannels; ++c) {
        // The button arrays fill one channel at a time during construction, so an entry may still
        // be null.
        if (muteButtons[c] && muteButtons[c]->isChecked()) muted |= static_cast<uint8_t>(1 << c);
        if (soloButtons[c] && soloButtons[c]->isChecked()) soloed |= static_cast<uint8_t>(1 << c);
    }
    output->SetAudible(AudibleStreams(muted, soloed));
}
