#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace velmora::design {

// Glyphs of the Material Icons font (Debian: fonts-material-design-icons-iconfont). Outlined
// variants are used where the font has them.
enum class Icon : char16_t {
    accountCircle = 0xe853,
    add = 0xe145,
    addPhotoAlternate = 0xe43e,
    addCircleOutline = 0xe148,
    analytics = 0xef3e,
    apartment = 0xea40,
    archive = 0xe149,
    archiveFolder = 0xeb2c, // folder_zip
    architecture = 0xea3b, // a compass over a ruler
    arrowBack = 0xe5c4,
    arrowBackIos = 0xe5e0,
    arrowForward = 0xe5c8,
    attachFile = 0xe226, // a paper clip
    audioFile = 0xeb82,
    autoAwesome = 0xe65f,
    badge = 0xea67,
    barChart = 0xe26b,
    block = 0xe14b,
    bolt = 0xea0b,
    brokenImage = 0xe3ad,
    business = 0xe0af,
    calendarToday = 0xe935,
    call = 0xe0b0,
    callEnd = 0xe0b1,
    cameraFront = 0xe3b1,
    campaign = 0xef49, // a megaphone
    cameraswitch = 0xefeb,
    chat = 0xe0b7,
    chatBubbleOutline = 0xe0cb,
    check = 0xe5ca,
    checkBox = 0xe834,
    checkBoxOutlineBlank = 0xe835,
    checkCircle = 0xe86c,
    checklist = 0xe6b1,
    chevronLeft = 0xe5cb,
    chevronRight = 0xe5cc,
    circle = 0xef4a,
    cleaningServices = 0xf0ff,
    close = 0xe5cd,
    cloudDone = 0xe2bf,
    cloudSync = 0xeb5a,
    copy = 0xe14d, // content_copy
    cloudOff = 0xe2c1,
    contentCopy = 0xe14d,
    contactPage = 0xf22e, // a contact card
    description = 0xe873,
    desktopWindows = 0xe30c, // a monitor on a stand
    devices = 0xe1b1,
    doNotTouch = 0xf0b0, // a hand crossed out: the hand lowered
    doneAll = 0xe877,
    download = 0xf090,
    draw = 0xe746,
    edit = 0xe3c9,
    editNote = 0xe745,
    eventAvailable = 0xe614, // a calendar with a check mark
    errorOutline = 0xe001,
    explore = 0xe87a,
    fiberManualRecord = 0xe061, // the filled dot of recording
    favoriteBorder = 0xe87e,
    filterList = 0xe152,
    folderOpen = 0xe2c8,
    formatQuote = 0xe244,
    forum = 0xe0bf,
    forward = 0xe154,
    gavel = 0xe90e,
    gppGood = 0xf013,
    gridView = 0xe9b0,
    groupAdd = 0xe7f0,
    groups = 0xf233,
    groupsOutlined = 0xe7fc, // people_outline
    handshake = 0xebcb,
    hearingDisabled = 0xf10f, // a crossed ear
    help = 0xe887,
    history = 0xe889,
    hideImage = 0xf022,
    home = 0xe88a,
    homeWork = 0xea09, // a home office
    hourglassEmpty = 0xe88b,
    hub = 0xe9f4,
    image = 0xe3f4,
    infoOutline = 0xe88f,
    insertDriveFile = 0xe24d,
    insertEmoticon = 0xe24e,
    keyboard = 0xe312,
    keyboardArrowDown = 0xe313,
    keyboardArrowUp = 0xe316,
    language = 0xe894,
    link = 0xe157,
    locationOn = 0xe55f,
    lock = 0xe897,
    login = 0xea77,
    logout = 0xe9ba,
    mail = 0xe158,
    markEmailUnread = 0xf18a,
    mic = 0xe029,
    micOff = 0xe02b,
    monitorHeart = 0xeaa2,
    moreHoriz = 0xe5d3,
    moreVert = 0xe5d4,
    noPhotography = 0xf1a8,
    notifications = 0xe7f4,
    notificationsActive = 0xe7f7,
    notificationsNone = 0xe7f5,
    notificationsOff = 0xe7f6,
    notificationsPaused = 0xe7f8,
    openInBrowser = 0xe89d,
    panTool = 0xe925, // a raised hand
    park = 0xea63,
    pause = 0xe034,
    people = 0xe7fb,
    person = 0xe7fd,
    personSearch = 0xf106,
    personAdd = 0xe7fe,
    personRemove = 0xef66,
    phone = 0xe0cd,
    phonelinkErase = 0xe0db,
    photoCamera = 0xe412,
    photoLibrary = 0xe413,
    pictureAsPdf = 0xe415,
    playArrow = 0xe037,
    playCircle = 0xe038, // play_circle_filled
    policy = 0xea17,
    pushPin = 0xf10d,
    qrCode = 0xef6b,
    qrCodeScanner = 0xf206,
    questionMark = 0xeb8b,
    refresh = 0xe5d5,
    removeModerator = 0xe9d4,
    reply = 0xe15e,
    router = 0xe328,
    save = 0xe161,
    schedule = 0xe8b5, // a clock
    screenShare = 0xe0e2,
    search = 0xe8b6,
    security = 0xe32a,
    send = 0xe163,
    share = 0xe80d,
    shield = 0xe9e0,
    showChart = 0xe6e1,
    slideshow = 0xe41b,
    star = 0xe838,
    starBorder = 0xe83a, // star_border: the outlined star
    stopCircle = 0xef71, // a square in a circle: stop recording
    stopScreenShare = 0xe0e3,
    storefront = 0xea12,
    summarize = 0xf071,
    supportAgent = 0xf0e2,
    swapHoriz = 0xe8d4,
    sync = 0xe627,
    tableChart = 0xe265,
    textSnippet = 0xf1c6,
    trash = 0xe872, // delete
    tune = 0xe429,
    undo = 0xe166,
    unfoldMore = 0xe5d7,
    update = 0xe923,
    verified = 0xef76,
    verifiedUser = 0xe8e8,
    videoCall = 0xe070,
    videocam = 0xe04b,
    videocamOff = 0xe04c,
    videoFile = 0xeb87,
    videoLibrary = 0xe04a,
    visibility = 0xe8f4,
    visibilityOff = 0xe8f5,
    volumeOff = 0xe04f,
    volumeUp = 0xe050,
    warningAmber = 0xf083,
    wifiOff = 0xe648,
};

// The icon font at a pixel size. The font is looked up once: the installed family, else the file
// shipped beside the program (data/vantrel_assets/fonts/MaterialIcons-Regular.ttf), else the Debian
// package's path.
QFont iconFont(qreal pixelSize);
bool iconFontAvailable();

// Paints the glyph centred in `box` at `size` pixels.
void paintIcon(QPainter &painter, const QRectF &box, Icon icon, const QColor &color, qreal size = 24);

} // namespace velmora::design
