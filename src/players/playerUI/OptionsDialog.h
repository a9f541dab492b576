#ifndef ZEMB_PLAYERS_PLAYERUI_OPTIONSDIALOG_H
#define ZEMB_PLAYERS_PLAYERUI_OPTIONSDIALOG_H

#include <cstdint>

#include "players/playerUI/OptionsDialogBase.h"

class EventSupport;
class ViewInfo;

// The options dialog. Quality and picture settings take effect while it is
// open: every value a slider takes is written into the view's ViewInfo and
// sent at once as VIEW_TO_CONTROL_VIEW_INFO. The view reads the other
// settings back with the getters when the dialog has closed, however it was
// closed.
//
// Link the event source and the view info before filling the values: a
// filled slider whose value differs from the dialog's already sends.
class OptionsDialog : public OptionsDialogBase {
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                           Qt::WindowFlags flags = {});

    // Neither is owned; null unlinks.
    void setEventSupport(EventSupport* eventSupport) { eventSupport_ = eventSupport; }
    void setViewInfo(ViewInfo* viewInfo) { viewInfo_ = viewInfo; }

    // The sliders keep their ranges (quality 0 to 6, picture -127 to 128): a
    // value outside is taken as the slider's nearest end.
    void setQuality(int32_t quality);
    int32_t getQuality() const { return quality_; }
    void setBrightness(int32_t brightness);
    int32_t getBrightness() const { return brightness_; }
    void setContrast(int32_t contrast);
    int32_t getContrast() const { return contrast_; }
    void setSaturation(int32_t saturation);
    int32_t getSaturation() const { return saturation_; }

    // Shown inverted: the box offers to check for new versions.
    void setDoNotNotifyNewVersion(bool doNotNotify);
    bool getDoNotNotifyNewVersion() const;
    // 0 normal, 1 compact, 2 full screen; another value keeps the current mode.
    void setStartUpMode(int32_t mode);
    int32_t getStartUpMode() const;
    void setSplashScreenFlag(bool show);
    bool getSplashScreenFlag() const;
    void setAlwaysOnTop(bool onTop);
    bool getAlwaysOnTop() const;
    void setDisableScreenSaver(bool disable);
    bool getDisableScreenSaver() const;

    // Sends the view info as it is now; nothing without one.
    void sendViewInfo();

public slots:
    void brightnessSlider_valueChanged(int value) override;
    void contrastSlider_valueChanged(int value) override;
    void saturationSlider_valueChanged(int value) override;
    void qualitySlider_valueChanged(int value) override;
    void closeButton_clicked() override;
    void defaultImageSettingsButton_clicked() override;

private:
    int32_t quality_ = 0;
    int32_t brightness_ = 0;
    int32_t contrast_ = 0;
    int32_t saturation_ = 0;
    EventSupport* eventSupport_ = nullptr;
    ViewInfo* viewInfo_ = nullptr;
};

#endif
