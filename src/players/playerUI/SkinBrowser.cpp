/*
 * Fills a modal dialog with the skins found on disk, shows details and a picture of the one
 * picked, and hands the choice to the handler. A change of row leads through showSkin, which makes
 * the skin readable, to showProperties and loadPreview; the pixels then wait in preview_ until the
 * panel's paint event draws them. skinNames_ runs parallel to the list rows and turns a row back
 * into a file name, so the two must change together. The skin at opening and the skin applied last
 * are kept apart, which lets cancelling put the first one back.
 */
#include "players/playerUI/SkinBrowser.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "players/playerUI/FormSupport.h"
#include "players/skin/Area.h"
#include "players/skin/Bitmap.h"
#include "players/skin/ModalDialogSeam.h"
#include "players/skin/PixelBuffer.h"
#include "players/skin/SkinLoader.h"
#include "players/skin/SkinPath.h"
#include "players/skin/SkinProperties.h"
#include "players/skin/ZipArchive.h"
#include "tools/FileUtility.h"

namespace {

const char* const notAvailable = "Not Available";

// Case counts: "a.zip" and "a.ZIP" pass, "a.Zip" does not. Shorter names are refused first,
// because size() - 4 would wrap round and substr would throw.
bool hasArchiveEnding(const std::string& path) {
    if (path.size() < 4) return false;
    const std::string ending = path.substr(path.size() - 4);
    return ending == ".vsk" || ending == ".VSK" || ending == ".zip" || ending == ".ZIP";
}

// A file the list offers as an archive: its extension after the first dot
// is exactly one of the archive endings, so "Cool.Skin.zip" is not one.
bool isListedArchive(const QFileInfo& entry) {
    const QString suffix = entry.completeSuffix();
    return suffix == "vsk" || suffix == "VSK" || suffix == "zip" || suffix == "ZIP";
}

// A FIFO in a listed folder is no skin: opening it would hold the browser.
bool canRead(const QString& path) {
    return FileUtility::isRegularFile(QFile::encodeName(path).toStdString());
}

// One of the two files is enough to make a folder a skin.
bool isSkinFolder(const QString& folder) {
    return canRead(folder + "/skin.zeml") || canRead(folder + "/Main.bmp");
}

// The folder a listed skin is read from while the browser looks at it: a
// skin folder itself, or the private copy of an archive, removed with this.
class ReadableSkin {
public:
    explicit ReadableSkin(const std::string& path) {
        std::error_code ignored;
        // A folder is read in place whatever its name. The error code form keeps a missing path
        // from throwing; without an archive ending such a path is still taken as the folder, and
        // reading its properties has to fail later.
        if (std::filesystem::is_directory(path, ignored) || !hasArchiveEnding(path)) {
            folder_ = path;
            return;
        }
        ZipArchive archive;
        // Both failures leave folder_ empty, which tells showSkin to stop, and unpacked_ false, so
        // the destructor has nothing to remove.
        if (archive.open(path) != 0) return;
        std::string unpacked;
        if (archive.unpackToPrivateFolder(unpacked) != 0) return;
        folder_ = unpacked;
        unpacked_ = true;
    }
    ~ReadableSkin() {
        if (unpacked_) ZipArchive::removePrivateFolder(folder_);
    }
    // A copy would remove the same private folder a second time.
    ReadableSkin(const ReadableSkin&) = delete;
    ReadableSkin& operator=(const ReadableSkin&) = delete;

    // Empty when the skin cannot be read.
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    bool unpacked_ = false;
};

// Changes only the family of the font makeLabel chose, so the bold setting is kept.
QLabel* informationLabel(QWidget* parent, const char* name, const QString& text, bool bold) {
    QLabel* label = makeLabel(parent, name, text, bold);
    QFont font = label->font();
    font.setFamily("Arial");
    label->setFont(font);
    return label;
}

// A label keeps the place the form gives it and grows to show its whole
// text in the font in use: to the right, or to the left when it is aligned
// right.
void growToText(QLabel* label) {
    const int needed = label->sizeHint().width();
    if (needed <= label->width()) return;
    QRect place = label->geometry();
    if ((label->alignment() & Qt::AlignRight) != 0) {
        // QRect::right() is left + width - 1, hence the + 1. A label at 126 with width 130 has its
        // right edge at 255; if the text needs 150, the left edge moves to 106 and the right one
        // stays.
        place.setLeft(place.right() + 1 - needed);
    } else {
        place.setWidth(needed);
    }
    label->setGeometry(place);
}

// A value keeps its right edge and starts clear of its grown name.
void keepClearOf(const QLabel* name, QLabel* value) {
    constexpr int gap = 6;
    const QRect place = value->geometry();
    // right() + 1 is the first column after the name. A name covering columns 10 to 89 pushes a
    // value from 80 to 96, while a value that already starts further right stays where it is.
    const int left = std::max(place.left(), name->geometry().right() + 1 + gap);
    // Built from two corners, the value gets narrower and does not move as a whole.
    value->setGeometry(QRect(QPoint(left, place.top()), place.bottomRight()));
}

QString shown(const std::string& value, const char* empty) {
    return QString::fromStdString(value.empty() ? std::string(empty) : value);
}

}  // namespace

SkinBrowser::SkinBrowser(SkinBrowserHandler* handler, QWidget* parent, const char* name, bool modal,
                         Qt::WindowFlags flags)
    : QDialog(parent, flags), handler_(handler), loader_(std::make_unique<SkinLoader>()) {
    nameForm(this, name, "SkinBrowser", modal);
    setWindowTitle("Choose an interface skin");
    resize(668, 508);
    // The connections and the tab order below use these widgets, so they have to exist first.
    buildWidgets();
    // Read once, before the dialog is shown: changing a window flag hides a window that is already
    // visible.
    if (handler_ != nullptr && handler_->isAlwaysOnTop()) setWindowFlag(Qt::WindowStaysOnTopHint, true);

    connect(refreshButton, &QPushButton::clicked, this, &SkinBrowser::refreshButton_clicked);
    connect(cancelButton, &QPushButton::clicked, this, &SkinBrowser::cancelButton_clicked);
    connect(applyButton, &QPushButton::clicked, this, &SkinBrowser::applyButton_clicked);
    connect(okButton, &QPushButton::clicked, this, &SkinBrowser::okButton_clicked);
    // The keyboard picks rows as well as the pointer does.
    connect(skinList, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { skinList_clicked(current); });
    // Each call links one pair, so Tab goes from Cancel through Apply, OK and Refresh to the list.
    setTabOrder(cancelButton, applyButton);
    setTabOrder(applyButton, okButton);
    setTabOrder(okButton, refreshButton);
    setTabOrder(refreshButton, skinList);
}

// Defined here because unique_ptr needs the complete SkinLoader type to delete it, and the header
// only declares it.
SkinBrowser::~SkinBrowser() = default;

std::string SkinBrowser::skinFolder() {
    const char* folder = std::getenv("ZEMB_SKIN_DIR");
    return folder != nullptr ? std::string(folder) + "/" : std::string("./Skins/");
}

void SkinBrowser::buildWidgets() {
    TextLabel2 = makeLabel(this, "TextLabel2", "Please choose an interface skin:", true);
    TextLabel2->setGeometry(10, 10, 200, 20);
    currentSkinLabel = makeLabel(this, "currentSkinLabel", "Current Skin: Default");
    currentSkinLabel->setGeometry(130, 30, 530, 20);
    currentSkinLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    mainPanel = new QGroupBox(" New Skin: Default ", this);
    mainPanel->setObjectName("mainPanel");
    mainPanel->setGeometry(10, 50, 650, 410);
    TextLabel3 = makeLabel(mainPanel, "TextLabel3", "Available skins:");
    TextLabel3->setGeometry(126, 20, 130, 20);
    TextLabel3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    skinList = new QListWidget(mainPanel);
    skinList->setObjectName("skinList");
    skinList->setGeometry(10, 40, 240, 320);
    refreshButton = new QPushButton("Refresh", mainPanel);
    refreshButton->setObjectName("refreshButton");
    refreshButton->setGeometry(150, 370, 100, 30);

    GroupBox2 = new QGroupBox(" Skin preview: ", mainPanel);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(260, 10, 380, 280);
    previewPanel = new QFrame(GroupBox2);
    previewPanel->setObjectName("previewPanel");
    previewPanel->setGeometry(10, 15, previewWidth, previewHeight);
    // paintPreview covers the whole panel, so Qt need not clear the background before it.
    previewPanel->setAttribute(Qt::WA_OpaquePaintEvent);
    // The panel is a plain QFrame; its paint events are caught in eventFilter.
    previewPanel->installEventFilter(this);

    buildInformation();

    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("cancelButton");
    cancelButton->setGeometry(370, 470, 90, 30);
    applyButton = new QPushButton("Apply", this);
    applyButton->setObjectName("applyButton");
    applyButton->setGeometry(470, 470, 90, 30);
    okButton = new QPushButton("OK", this);
    okButton->setObjectName("okButton");
    okButton->setGeometry(570, 470, 90, 30);
    // growToText compares against the width set by setGeometry, so it runs after the labels are
    // placed.
    for (QLabel* label : {TextLabel2, currentSkinLabel, TextLabel3}) growToText(label);
}

void SkinBrowser::buildInformation() {
    GroupBox4 = new QGroupBox(" Skin information: ", mainPanel);
    GroupBox4->setObjectName("GroupBox4");
    GroupBox4->setGeometry(260, 290, 380, 110);
    TextLabel4 = informationLabel(GroupBox4, "TextLabel4", "Name:", true);
    TextLabel4->setGeometry(10, 20, 34, 20);
    nameLabel = informationLabel(GroupBox4, "nameLabel", "Zemb Default", false);
    nameLabel->setGeometry(80, 20, 160, 20);
    TextLabel6 = informationLabel(GroupBox4, "TextLabel6", "Version:", true);
    TextLabel6->setGeometry(250, 20, 60, 20);
    versionLabel = informationLabel(GroupBox4, "versionLabel", "1.0", false);
    versionLabel->setGeometry(310, 20, 56, 20);
    TextLabel8 = informationLabel(GroupBox4, "TextLabel8", "Author:", true);
    TextLabel8->setGeometry(10, 40, 40, 20);
    authorLabel = makeLabel(GroupBox4, "authorLabel", "Zemb Player Team");
    authorLabel->setGeometry(80, 40, 280, 20);
    TextLabel10 = informationLabel(GroupBox4, "TextLabel10", "Email:", true);
    TextLabel10->setGeometry(10, 60, 40, 20);

    // Looks like a link, but is only text.
    authorEmailLabel = makeLabel(GroupBox4, "authorEmailLabel", "skins@zemb.example");
    authorEmailLabel->setGeometry(80, 60, 280, 20);
    QPalette palette = authorEmailLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    authorEmailLabel->setPalette(palette);
    QFont underlined = authorEmailLabel->font();
    underlined.setUnderline(true);
    authorEmailLabel->setFont(underlined);
    authorEmailLabel->setCursor(Qt::PointingHandCursor);
    authorEmailLabel->setFocusPolicy(Qt::NoFocus);
    authorEmailLabel->setMouseTracking(false);

    TextLabel13 = informationLabel(GroupBox4, "TextLabel13", "Comment:", true);
    TextLabel13->setGeometry(10, 80, 62, 20);
    commentLabel = informationLabel(GroupBox4, "commentLabel", "Default skin for the Zemb Player 2.0", false);
    commentLabel->setGeometry(80, 80, 290, 20);
    // The form's widths hold the bold names only in narrow fonts.
    const std::pair<QLabel*, QLabel*> rows[] = {{TextLabel4, nameLabel},
                                                {TextLabel6, versionLabel},
                                                {TextLabel8, authorLabel},
                                                {TextLabel10, authorEmailLabel},
                                                {TextLabel13, commentLabel}};
    // The name grows first, since keepClearOf reads its new right edge.
    for (const auto& [name, value] : rows) {
        growToText(name);
        keepClearOf(name, value);
    }
}

// Both names start out equal, so a cancel without an Apply has nothing to put back. fillList only
// adds rows, so the list is emptied before it.
void SkinBrowser::browse(const std::string& currentSkin) {
    initialSkin_ = currentSkin;
    appliedSkin_ = currentSkin;
    clearList();
    fillList(currentSkin);
    runModal(*this);
}

void SkinBrowser::clearList() {
    // Held back so that no row change reaches skinList_clicked while the rows and skinNames_
    // disagree.
    const QSignalBlocker quiet(skinList);
    skinList->clear();
    skinNames_.clear();
}

void SkinBrowser::fillList(const std::string& select) {
    const QString folder = QString::fromStdString(skinFolder());
    const QDir directory(folder, QString(), QDir::Name | QDir::IgnoreCase, QDir::AllEntries | QDir::NoDotAndDotDot);
    // Making an item current would otherwise run skinList_clicked and read that skin, which
    // showSkin at the end does anyway.
    const QSignalBlocker quiet(skinList);
    for (const QFileInfo& entry : directory.entryInfoList()) {
        QString row;
        if (entry.isDir()) {
            if (!isSkinFolder(entry.filePath())) continue;
            row = entry.fileName();
        } else if (isListedArchive(entry)) {
            // Every accepted ending is a dot and three letters, so "Blue.vsk" is listed as "Blue".
            row = entry.fileName().chopped(4);
        } else {
            continue;
        }
        const std::string name = QFile::encodeName(entry.fileName()).toStdString();
        // Added together with the row, so one index serves both. The name keeps its extension,
        // which tells a folder "Blue" from an archive "Blue.vsk" though their rows read the same.
        skinNames_.push_back(name);
        auto* item = new QListWidgetItem(row, skinList);
        // When no entry has this name, the loop picks no row and selectedSkin_ keeps its earlier
        // value.
        if (name == select) {
            item->setSelected(true);
            skinList->setCurrentItem(item);
            selectedSkin_ = name;
        }
    }
    showSkin(select);
}

void SkinBrowser::showSkin(const std::string& name) {
    // Must live until the function ends: showProperties still reads the screenshot from this
    // folder, and an unpacked copy goes with the object.
    const ReadableSkin skin(skinFolder() + name);
    if (skin.folder().empty()) return;
    const std::unique_ptr<SkinProperties> properties = loader_->loadProperties(skin.folder());
    if (properties == nullptr) return;
    showProperties(*properties, skin.folder());
}

void SkinBrowser::showProperties(const SkinProperties& properties, const std::string& folder) {
    nameLabel->setText(shown(properties.getSkinName(), notAvailable));
    authorLabel->setText(shown(properties.getAuthor(), notAvailable));
    authorEmailLabel->setText(shown(properties.getAuthorEmail(), notAvailable));
    commentLabel->setText(shown(properties.getComment(), notAvailable));
    versionLabel->setText(shown(properties.getVersion(), "0.0"));
    // Emptied before the new picture is tried, so a skin without a usable screenshot does not keep
    // the picture of the one before.
    preview_.clear();
    // A screenshot outside the skin's folder is not followed.
    if (!properties.getScreenshot().empty()) loadPreview(SkinPath::join(folder, properties.getScreenshot()));
    // Only asks for a repaint; paintPreview draws later, when the paint event arrives.
    previewPanel->update();
}

void SkinBrowser::loadPreview(const std::string& file) {
    // This return and the one after a failed load leave preview_ empty, which paintPreview takes
    // as no picture.
    if (file.empty()) return;
    Bitmap screenshot;
    if (!screenshot.load(file)) return;
    // Sized only once the picture has loaded: 360 x 255 gives 91800 words, set to zero so that
    // parts the picture does not cover stay black.
    preview_.assign(static_cast<size_t>(previewWidth) * previewHeight, 0);
    PixelBuffer buffer;
    buffer.setWidth(previewWidth);
    buffer.setHeight(previewHeight);
    // 32 bits a pixel match the uint32_t words of preview_ and the RGB32 image paintPreview makes
    // of them.
    buffer.setDepth(32);
    buffer.setData(preview_.data());
    Area whole;
    whole.setDx(previewWidth);
    whole.setDy(previewHeight);
    whole.drawBitmap(&buffer, 0, 0, &screenshot);
}

// Draws the panel while its paint event is being delivered, the time Qt allows painting on a
// widget. Returning true keeps the frame's own painting from running as well; other events take
// the normal way through QDialog.
bool SkinBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == previewPanel && event->type() == QEvent::Paint) {
        paintPreview();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SkinBrowser::paintPreview() {
    QPainter painter(previewPanel);
    if (!preview_.empty()) {
        // The image uses the memory of preview_ without copying it, with rows of 360 * 4 = 1440
        // bytes. It ends with this call, so the vector is free to change afterwards.
        const QImage image(reinterpret_cast<const uchar*>(preview_.data()), previewWidth, previewHeight,
                           previewWidth * 4, QImage::Format_RGB32);
        painter.drawImage(0, 0, image);
        return;
    }
    painter.fillRect(0, 0, previewWidth, previewHeight, Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(150, 120, notAvailable);
}

void SkinBrowser::skinList_clicked(QListWidgetItem* item) {
    // The list passes null when no row is current any more.
    if (item == nullptr) return;
    const int row = skinList->row(item);
    // The row is the index into skinNames_; row() gives -1 for an item that is not in the list.
    if (row < 0 || static_cast<size_t>(row) >= skinNames_.size()) return;
    const std::string name = skinNames_[static_cast<size_t>(row)];
    showSkin(name);
    // Set even if the skin could not be read, because its row stays picked and Refresh looks for
    // it by this name.
    selectedSkin_ = name;
}

void SkinBrowser::refreshButton_clicked() {
    // The row picked last is found again by name, as its number may change when files come or go.
    const std::string select = selectedSkin_;
    clearList();
    fillList(select);
}

void SkinBrowser::applyCurrent() {
    // Goes by the current row and not by selectedSkin_, so a skin that has left the list is not
    // applied.
    const int row = skinList->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= skinNames_.size() || handler_ == nullptr) return;
    const std::string name = skinNames_[static_cast<size_t>(row)];
    // The comparison comes first, so OK right after Apply does not load the same skin twice. If
    // the handler refuses, appliedSkin_ goes on naming the skin still in use.
    if (name == appliedSkin_ || !handler_->applySkin(name)) return;
    appliedSkin_ = name;
    // The new skin's windows came up over the dialog.
    raise();
    activateWindow();
}

void SkinBrowser::applyButton_clicked() { applyCurrent(); }

// Closes whether or not a skin was applied. accept() does not pass through reject(), so the
// applied skin stays.
void SkinBrowser::okButton_clicked() {
    applyCurrent();
    accept();
}

void SkinBrowser::cancelButton_clicked() { reject(); }

void SkinBrowser::reject() {
    // Opened with skin A, then B and C applied: A is loaded again, once. With nothing applied the
    // names are equal and the handler is not called.
    if (appliedSkin_ != initialSkin_ && handler_ != nullptr) {
        handler_->applySkin(initialSkin_);
        appliedSkin_ = initialSkin_;
    }
    QDialog::reject();
}
