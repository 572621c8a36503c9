// The "Sound" window: the four sound channels' runs, rates, volumes, sides and flags, a short
// oscilloscope of what each channel last sent to the host's output, and per channel a Mute and
// a Solo button. Mute and Solo tell the output which channels the host hears and nothing else:
// the machine generates, pushes and is answered exactly as before. Without an audio output the
// scopes say so and the buttons are disabled. Refreshed by the main window while it is shown.
#pragma once

#include "ui/ViewerWindow.h"

#include <array>

class TAudioOutput;
class QGridLayout;
class QLabel;
class QPushButton;
class QTableWidget;

class TSoundForm : public TViewerWindow {
public:
    static constexpr int kChannels = 4;
    // Output samples a scope shows: 40 ms.
    static constexpr size_t kScopeSamples = 1920;

    // output: the host's audio output, or null when the machine is silent.
    TSoundForm(TEmulator& emulator, TAudioOutput* output, QWidget* parent = nullptr);
    void RefreshView() override;

    // The scope picture of a channel as last drawn.
    const TInspectImage& ScopeImage(int channel) const { return scopes[channel]; }

private:
    void BuildTable();
    void BuildChannelRow(int channel, QGridLayout* grid);
    void ShowChannels();
    void ShowScopes();
    // Tells the output which channels are heard, from the buttons.
    void ApplyAudible();

    TAudioOutput* output;
    QTableWidget* table = nullptr;
    QLabel* labelNoOutput = nullptr;
    std::array<QLabel*, kChannels> scopeLabels{};
    std::array<QPushButton*, kChannels> muteButtons{};
    std::array<QPushButton*, kChannels> soloButtons{};
    std::array<TInspectImage, kChannels> scopes;
};
