// CKivoMenuState: the hosted game's data files. After the owned items the lobby lists the game's
// files; each must lie complete in the user data folder before the game is told its data is ready.
// A download goes to the file's name with ".part" and is renamed into place only once its size and
// digest match the list, so a file under its own name is never partial.

#include "KivoMenuState.h"

#include <cstdint>
#include <cstring>

#include "KivoAtomicFile.h"
#include "KivoGameState.h"
#include "KivoNetworkSession.h"
#include "KivoplayApplication.h"
#include "KolvarFile.h"
#include "KolvarMD5.h"

void CKivoMenuState::GetGameDataPath(int fileId, CKolvarString& out)
{
    out = CKolvarString();
    if (!m_application || !m_gameState)
        return;
    CKolvarString name;
    name.Format(L"data_%d_%d.kmp", m_gameState->GetGameId(), fileId);
    m_application->GetUserDataPath(out, name);
}

bool CKivoMenuState::IsDataFileOwned(int fileId) const
{
    for (int i = 0; i < m_ownedGames.count; ++i)
        if (m_ownedGames.data[i].dataFileId == fileId)
            return true;
    return false;
}

bool CKivoMenuState::IsFileIntact(const CKolvarString& path, int size, const unsigned char* digest)
{
    CKolvarFile file;
    if (file.Open(path, KE_FILE_READ) != 1)
        return false;
    bool intact = false;
    if (file.GetSize() == size && m_transferBuffer) {
        CMD5 md5;
        md5.Init();
        for (;;) {
            int got = file.Read(m_transferBuffer, kTransferBufferSize);
            if (got <= 0)
                break;
            md5.Update(m_transferBuffer, static_cast<size_t>(got));
        }
        md5.Final();
        intact = std::memcmp(md5.GetDigest(), digest, 16) == 0;
    }
    file.Close();
    return intact;
}

namespace {

void PartialPath(const CKolvarString& path, CKolvarString& out)
{
    out = path;
    out.Append(CKolvarString(".part"));
}

}  // namespace

CKivoMenuState::GameDataEntry* CKivoMenuState::FindGameDataEntry(int fileId)
{
    for (int k = 0; k < m_gameDataList.count; ++k)
        if (m_gameDataList.data[k].fileId == fileId)
            return &m_gameDataList.data[k];
    return nullptr;
}

int CKivoMenuState::GetGameDataState(int fileId)
{
    GameDataEntry* entry = FindGameDataEntry(fileId);
    return entry ? entry->state : -2;
}

void CKivoMenuState::OnGameDataFileList(const CKolvarArray<ItemData>& files)
{
    for (int i = 0; i < files.count; ++i) {
        const ItemData& record = files.data[i];
        GameDataEntry* entry = FindGameDataEntry(record.fileId);
        if (entry) {
            CKolvarString path;
            GetGameDataPath(record.fileId, path);
            bool wanted = record.version != 0 || IsDataFileOwned(record.fileId);
            bool same = entry->size == record.size && entry->version == record.version &&
                        std::memcmp(entry->digest, record.digest, 16) == 0;
            // Only a file already found complete stays done; a running download of the same file
            // goes on, and everything else (a failed entry too) is checked again.
            bool keepDone = entry->state == 1 && same && (!wanted || CKolvarFile::Exists(path));
            bool keepRunning = entry->state == 0 && same;
            if (!keepDone && !keepRunning) {
                entry->verified = 0;
                entry->state = -1;
                entry->retries = 0;
            }
        } else {
            m_gameDataList.SetAtGrow(m_gameDataList.count, GameDataEntry());
            entry = &m_gameDataList.data[m_gameDataList.count - 1];
        }
        entry->fileId = record.fileId;
        entry->version = record.version;
        std::memcpy(entry->digest, record.digest, 16);
        entry->size = record.size;
    }
    m_dataListReceived = 1;
    m_gameDataSilence = 0.0f;
}

void CKivoMenuState::UpdateGameDataDownload(float seconds)
{
    if (!m_dataListReceived || m_inMatch)
        return;
    bool allDone = true;
    bool anyFailed = false;
    for (int i = 0; i < m_gameDataList.count; ++i) {
        GameDataEntry& entry = m_gameDataList.data[i];
        if (entry.state == -1) {
            CKolvarString path;
            GetGameDataPath(entry.fileId, path);
            if (IsFileIntact(path, entry.size, entry.digest)) {
                entry.verified = 1;
                entry.state = 1;
            } else if (entry.version == 0 && !IsDataFileOwned(entry.fileId) && !CKolvarFile::Exists(path)) {
                // A version-0 file that no owned game uses is not needed at all.
                entry.state = 1;
            } else {
                StartGameDataFetch(entry);
            }
        }
        if (entry.state == 0)
            allDone = false;
        else if (entry.state == 2)
            anyFailed = true;
    }
    if (!allDone) {
        m_gameDataSilence += seconds;
        if (m_gameDataSilence < kGameDataSilenceSeconds) {
            // Shown again every frame, so its own time-out never closes it while files arrive.
            ShowLoadingDialog(Text(33), Text(34));
            m_reopenMenu = 0;
            return;
        }
        // The server stopped sending: those downloads end here rather than block the menu.
        for (int i = 0; i < m_gameDataList.count; ++i)
            if (m_gameDataList.data[i].state == 0)
                FailGameDataFetch(m_gameDataList.data[i]);
        anyFailed = true;
    }
    m_dataListReceived = 0;
    // The game hears of its data only when every wanted file is really there.
    if (m_itemsLoaded && !anyFailed) {
        m_itemsLoaded = 0;
        if (m_gameState)
            m_gameState->OnGameDataReady();
    }
    HideLoadingDialog();
}

void CKivoMenuState::StartGameDataFetch(GameDataEntry& entry)
{
    CKolvarString path;
    CKolvarString part;
    GetGameDataPath(entry.fileId, path);
    PartialPath(path, part);
    entry.state = 0;
    entry.verified = 0;
    entry.written = 0;
    CKolvarFile::Delete(path);
    CKolvarFile::Delete(part);
    m_gameDataSilence = 0.0f;
    if (entry.size < 0 || path.GetLength() == 0) {
        FailGameDataFetch(entry);
        return;
    }
    if (entry.size == 0) {
        // Nothing to ask for: an empty file is checked like any other.
        CKolvarFile file;
        if (file.Open(part, KE_FILE_WRITE) != 1) {
            FailGameDataFetch(entry);
            return;
        }
        file.Close();
        FinishGameDataFetch(entry);
        return;
    }
    RequestNextGameDataChunk(entry, entry.size < kTransferBufferSize ? entry.size : kTransferBufferSize);
}

void CKivoMenuState::RequestNextGameDataChunk(const GameDataEntry& entry, int length)
{
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    if (session)
        session->RequestGameDataChunk(entry.fileId, entry.written, length);
    m_gameDataSilence = 0.0f;
}

bool CKivoMenuState::AllowGameDataRetry(GameDataEntry& entry)
{
    if (++entry.retries <= kGameDataRetries)
        return true;
    FailGameDataFetch(entry);
    return false;
}

void CKivoMenuState::FailGameDataFetch(GameDataEntry& entry)
{
    CKolvarString path;
    CKolvarString part;
    GetGameDataPath(entry.fileId, path);
    PartialPath(path, part);
    CKolvarFile::Delete(part);
    entry.state = 2;
    entry.verified = 0;
    entry.written = 0;
}

void CKivoMenuState::FinishGameDataFetch(GameDataEntry& entry)
{
    CKolvarString path;
    CKolvarString part;
    GetGameDataPath(entry.fileId, path);
    PartialPath(path, part);
    if (IsFileIntact(part, entry.size, entry.digest)) {
        if (KivoRenameFileAtomically(part, path) == 1) {
            entry.verified = 1;
            entry.state = 1;
        } else {
            FailGameDataFetch(entry);
        }
        return;
    }
    // Short, long or changed on the way: fetched again from the start, a few times at most.
    if (AllowGameDataRetry(entry))
        StartGameDataFetch(entry);
}

void CKivoMenuState::OnGameDataChunk(int fileId, int offset, const char* data, int length, int remaining)
{
    if (length <= 0 || !data)
        return;
    GameDataEntry* entry = FindGameDataEntry(fileId);
    // Only a running download takes chunks; a late one for a finished file changes nothing.
    if (!entry || entry->state != 0)
        return;
    const int64_t end = static_cast<int64_t>(offset) + length;
    if (offset != entry->written || end > entry->size) {
        // Not where the file goes on, or past its listed size: dropped, and the download goes on
        // from what was written.
        if (!AllowGameDataRetry(*entry))
            return;
        const int left = entry->size - entry->written;
        if (left <= 0)
            FinishGameDataFetch(*entry);
        else
            RequestNextGameDataChunk(*entry, left < kTransferBufferSize ? left : kTransferBufferSize);
        return;
    }
    CKolvarString path;
    CKolvarString part;
    GetGameDataPath(fileId, path);
    PartialPath(path, part);
    CKolvarFile file;
    // Appending writes at the end, which is where the offset was checked to be.
    if (file.Open(part, KE_FILE_APPEND) != 1) {
        FailGameDataFetch(*entry);
        return;
    }
    if (file.GetSize() != entry->written) {
        // Something else changed the partial file: it cannot be trusted.
        file.Close();
        if (AllowGameDataRetry(*entry))
            StartGameDataFetch(*entry);
        return;
    }
    const int wrote = file.Write(data, length);
    file.Close();
    if (wrote != length) {
        FailGameDataFetch(*entry);
        return;
    }
    entry->written += length;
    m_gameDataSilence = 0.0f;
    const int left = entry->size - entry->written;
    if (remaining > 0 && left > 0) {
        int next = remaining < kTransferBufferSize ? remaining : kTransferBufferSize;
        RequestNextGameDataChunk(*entry, next < left ? next : left);
        return;
    }
    FinishGameDataFetch(*entry);
}
