#ifndef ZEMB_PLAYERS_PLAYERUI_SKINBROWSER_H
#define ZEMB_PLAYERS_PLAYERUI_SKINBROWSER_H

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class SkinLoader;
class SkinProperties;

// What the skin browser needs of the player view.
class SkinBrowserHandler {
public:
    virtual ~SkinBrowserHandler() = default;
    // Loads and shows the skin of that name from the skin folder; false
    // when the skin in use stays.
    virtual bool applySkin(const std::string& name) = 0;
    // The player's always-on-top preference, which the dialog follows.
    virtual bool isAlwaysOnTop() const = 0;
};

// The modal dialog in which the user picks another skin: the skins of the
// skin folder (folders with a description or an older skin's pictures, and
// archives named *.vsk or *.zip), the name, version, author, e-mail and
// comment of the skin picked and its preview picture. Apply shows the
// picked skin at once, OK applies it and closes, Cancel (and closing the
// dialog) goes back to the skin in use when the dialog opened.
//
// The browser reads each skin's properties and screenshot itself: an
// archive is unpacked into a private folder that is removed again as soon
// as both are read, so browsing leaves nothing behind.
//
// GUI thread only.
class SkinBrowser : public QDialog {
    Q_OBJECT

public:
    static constexpr int previewWidth = 360;
    static constexpr int previewHeight = 255;

    SkinBrowser(SkinBrowserHandler* handler, QWidget* parent = nullptr, const char* name = nullptr,
                bool modal = true, Qt::WindowFlags flags = {});
    ~SkinBrowser() override;

    // The folder skins are listed from: ZEMB_SKIN_DIR followed by "/" when
    // the variable is set (even empty), else "./Skins/"; read anew on every
    // call.
    static std::string skinFolder();

    // Lists the skins with the one in use picked, runs the dialog modally
    // and returns when it closes.
    void browse(const std::string& currentSkin);

    // The skin names behind the rows (with their extensions), row by row.
    const std::vector<std::string>& getSkinNames() const { return skinNames_; }
    const std::string& getSelectedSkin() const { return selectedSkin_; }
    const std::string& getAppliedSkin() const { return appliedSkin_; }
    // The preview's pixels (0xRRGGBB words, rows top first), empty when
    // the picked skin shows none.
    const std::vector<uint32_t>& getPreview() const { return preview_; }

    QLabel* TextLabel2;
    QLabel* currentSkinLabel;
    QGroupBox* mainPanel;
    QLabel* TextLabel3;
    QListWidget* skinList;
    QPushButton* refreshButton;
    QGroupBox* GroupBox2;
    QFrame* previewPanel;
    QGroupBox* GroupBox4;
    QLabel* TextLabel4;
    QLabel* nameLabel;
    QLabel* TextLabel6;
    QLabel* versionLabel;
    QLabel* TextLabel8;
    QLabel* authorLabel;
    QLabel* TextLabel10;
    QLabel* authorEmailLabel;
    QLabel* TextLabel13;
    QLabel* commentLabel;
    QPushButton* cancelButton;
    QPushButton* applyButton;
    QPushButton* okButton;

public slots:
    void skinList_clicked(QListWidgetItem* item);
    void refreshButton_clicked();
    void applyButton_clicked();
    void okButton_clicked();
    void cancelButton_clicked();
    // Closing the dialog any other way than OK cancels.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void buildInformation();
    void fillList(const std::string& select);
    void clearList();
    // Reads the skin's properties and screenshot and shows them; a skin
    // whose properties cannot be read leaves what is shown.
    void showSkin(const std::string& name);
    void showProperties(const SkinProperties& properties, const std::string& folder);
    void loadPreview(const std::string& file);
    void paintPreview();
    // Applies the current row's skin unless it is the one applied last.
    void applyCurrent();

    SkinBrowserHandler* handler_;
    std::unique_ptr<SkinLoader> loader_;
    std::string initialSkin_;
    std::string appliedSkin_;
    std::string selectedSkin_;
    std::vector<std::string> skinNames_;
    std::vector<uint32_t> preview_;
};

#endif
