/*
 * Declares the Qt Test class whose private slots QTest finds through the meta-object that Q_OBJECT
 * makes moc generate, and runs in the order they are declared. A slot named X_data fills a table
 * of rows, and QTest then runs X once for each row, with init and cleanup around every run.
 * initTestCase runs once, before the first test.
 */
#pragma once
#include <QObject>

// The foundation's tests, one class over several files by topic: errors and
// the entry object (tst_foundation.cpp), settings, files and folders,
// utilities and documentation links. Every test starts with the thread's
// services released and both settings hives gone.
class tst_foundation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test function and before each data row, and cleanup runs after it, so no
    // row sees what an earlier row left behind.
    void init();
    void cleanup();

    // Errors, factories and the entry object.
    void assembleErrorCode_data();
    void assembleErrorCode();
    void trailForms_data();
    void trailForms();
    void trailStacksOnePerProcedure();
    void foreignFailuresBecomeErrors();
    void runtimeErrorsCarryTheirText();
    void directCreationOfFactoryOnlyClassFails();
    void factoryOfClassThatIgnoresFlagFails();
    void servicesAreOnePerThread();
    void threadEndReleasesUpperLibrariesFirst();
    void releaseSavesChangedSettings();
    void formNames_data();
    void formNames();
    void optionNames_data();
    void optionNames();
    void appendElement();

    // Settings and the registry layer.
    void registryKeepsTypesApart();
    void registryResultCodes();
    void unchangedHiveIsNotRewritten();
    void wrappersRaiseTheResult();
    void defaultsWriteNothing();
    void userHiveHidesMachineHive();
    void machineWriteRemovesUserValue();
    void unchangedValueStaysClean();
    void showPromptIsStoredAsText();
    void resetAndClear();
    void otherRegistryTypesCountAsMissing();
    void anyTextIsStored_data();
    void anyTextIsStored();
    void reportYearIsWrittenAtOnce();
    void unreadableSettingsAreToldAtStart_data();
    void unreadableSettingsAreToldAtStart();
    void unreadableSettingsFileIsPutAside_data();
    void unreadableSettingsFileIsPutAside();
    void refusedEverywhereStaysPending();
    void unsavedSettingIsToldOnce_data();
    void unsavedSettingIsToldOnce();
    void machineRefusalFallsBackToUser();
    void damagedHiveFileReadsAsEmpty();
    void damagedHiveIsToldAtStart_data();
    void damagedHiveIsToldAtStart();
    void damagedHiveThatCannotBePutAsideIsTold();
    void userValueThatCannotBeRemovedIsTold_data();
    void userValueThatCannotBeRemovedIsTold();
    void everySpellingOfANameIsRemoved();
    void oddNamesAndTextsReadBack_data();
    void oddNamesAndTextsReadBack();
    void malformedValuesCountAsMissing_data();
    void malformedValuesCountAsMissing();
    void hiveThatIsNoFileIsNotWaitedOn();
    void concurrentWritersLoseNothing();

    // Single-byte text files, folders and file-system failures.
    void everyByteRoundTrips();
    void unwritableTextIsRefusedClearly();
    void anyLineEndIsAccepted();
    void writingEndsLinesWithCrLfAndKeepsBytes();
    void failedWriterLeavesOldFile();
    void failedSyncKeepsTheOldFile_data();
    // The rows replace the writer's sync or start call with one that sets errno and returns -1,
    // and a guard puts the old calls back. With EINVAL the file is saved as usual. With a failing
    // start, the contents grow past twice kStartEvery.
    void failedSyncKeepsTheOldFile();
    void savesOfOneFileTakeTurns_data();
    // Each row holds the lock for up to 200 ms, the wait that ShortLockWait puts in place. The
    // settings row checks that a held lock yields ERROR_LOCK_VIOLATION from RegCreateKeyEx.
    void savesOfOneFileTakeTurns();
    void checkBeforeReplacingRunsUnderTheLock();
    void aSaveRemovesOnlyItsOwnLeftovers_data();
    void aSaveRemovesOnlyItsOwnLeftovers();
    void aLockIsTakenOnlyOnProof_data();
    // Skips unless the effective uid is 0, and acts as two users who share group 23456. Under
    // bindfs each row runs three ways through the mount.
    void aLockIsTakenOnlyOnProof();
    void aCopyStoppedInASaveLeavesNothing_data();
    // A forked child ends with _exit(0) at the row's SaveStep through setSaveStepHook, so the next
    // save in the parent finds exactly what a killed copy leaves.
    void aCopyStoppedInASaveLeavesNothing();
    void aSaveWhoseLockIsTakenAwayIsRefused_data();
    void aSaveWhoseLockIsTakenAwayIsRefused();
    void somethingElseInTheLocksPlaceIsNamed_data();
    void somethingElseInTheLocksPlaceIsNamed();
    void aFileWithOtherNamesIsNotSplitSilently();
    void everyNameThatOpensSaves_data();
    void everyNameThatOpensSaves();
    void savedFileIsOnTheDisk_data();
    void savedFileIsOnTheDisk();
    void ownerGroupAndModeAreKept_data();
    // Without root, only the kShared rows run, with one of the runner's other groups standing in
    // for kShared.
    void ownerGroupAndModeAreKept();
    void aFolderDefaultListAddsNoAccess();
    void appendingKeepsWhatWasThere();
    void firstLineIsReadOnItsOwn_data();
    // Reads with a bound of 10000 characters. A refusal raises rtPathFileAccessError, and the
    // reason is appended to the path.
    void firstLineIsReadOnItsOwn();
    void textStreamsReadUtf8();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void failuresSayWhatHappened_data();
    // As root, chowns the test folder to another user and runs each action as that user, since
    // root may write anywhere.
    void failuresSayWhatHappened();
    void pathPieces_data();
    void pathPieces();
    void buildPath();
    void filesAreListedIgnoringCase();
    void createFolder();
    // Eight threads each make 200 nested folder paths. The first error is kept under a mutex, and
    // any error at all fails the test.
    void foldersMadeAtOnceByManyThreads();

    // Utilities, conversions, versions, collections and sorting.
    void shifts_data();
    void shifts();
    void winApiError();
    void names_data();
    void names();
    void parseString_data();
    void parseString();
    void parseStringCountsPastSixteenBits();
    void numbersInText_data();
    void numbersInText();
    void wholeNumbers_data();
    void wholeNumbers();
    void blanksAreTrimmed_data();
    void blanksAreTrimmed();
    void asciiIsTold();
    void versionsFromText_data();
    void versionsFromText();
    void versionOverflow();
    void compare_data();
    void compare();
    void versionFromXml_data();
    void versionFromXml();
    void stringCollection();
    void shellSort_data();
    void shellSort();
    void shellSortOfNonArrayRaises();

    // Documentation links.
    void everyPageForEveryOption_data();
    void everyPageForEveryOption();
    void showFileOpensOnlyFiles();
    void failedStartRaisesThePlatformCode();
    void aFileNotOpenedIsNamedWithWhatToDo_data();
    void aFileNotOpenedIsNamedWithWhatToDo();
};
