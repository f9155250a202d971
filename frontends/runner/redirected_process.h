#pragma once
// CRedirectedProcess runs a console converter as a hidden child for a dialog:
// its standard output and standard error arrive, in write order, on one pipe
// that an output thread reads and hands to OnOutput in chunks of at most 1024
// bytes as soon as they arrive; an input thread feeds its standard input from
// GetInput. The child starts in a process group of its own (its "job"), so
// Terminate also ends whatever the converter left running.
//
// Use from one thread (the UI thread): Start, then poll IsRunning (every
// 100 ms), then Terminate once it is false. The hooks run on the worker
// threads.
//
// Command lines. Start takes one text and splits it into arguments like the
// Windows C runtime does, so paths are quoted the way the front-ends always
// quoted them:
//   - blanks and tabs outside double quotes separate arguments;
//   - a double quote starts or ends a quoted part, whose blanks are kept;
//   - inside a quoted part, two double quotes give one literal double quote;
//   - 2n backslashes followed by a double quote give n backslashes, and the
//     quote acts as above; 2n+1 backslashes followed by a double quote give n
//     backslashes and a literal double quote;
//   - backslashes not followed by a double quote are literal.
// The same rules hold for the program (the first argument). Build each
// argument with QuoteArgument, which always gives one argument back whatever
// the text holds (blanks, double quotes, trailing backslashes).

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CRedirectedProcess {
  public:
    // Size of one read of the output pipe and of the GetInput buffer.
    static constexpr std::size_t kChunkSize = 1024;
    // The most one read of the output pipe takes (handed on in chunks).
    static constexpr std::size_t kReadBlock = 64 * 1024;

    CRedirectedProcess();
    // Stops a run still going (kills its group) and waits for the worker
    // threads. A derived class whose hooks may still run or block must call
    // Shutdown() in its own destructor, because by the time this destructor
    // runs, the derived part (and its overrides) are gone.
    virtual ~CRedirectedProcess();
    CRedirectedProcess(const CRedirectedProcess&) = delete;
    CRedirectedProcess& operator=(const CRedirectedProcess&) = delete;

    // Splits the command line (see above) and starts the child. True when the
    // child runs and both threads were started. False, with nothing changed,
    // while a run is held (Running or Ended), and false, idle again, when the
    // program cannot be started. The threads of an earlier run that are still
    // draining its pipe stop handing its output on once a new run starts.
    bool Start(const std::string& commandLine);
    // The same with the arguments already split.
    bool Start(const std::vector<std::string>& argv);

    // True while the child process itself has not ended.
    bool IsRunning();
    // The child's exit code once IsRunning has returned false (128 + signal
    // number when a signal ended it).
    unsigned long ExitCode() const { return m_exitCode; }

    // Kills every process still in the child's group and returns to idle. The
    // output thread goes on handing over what is still in the pipe until it
    // reads its end; the threads are not waited for.
    void Terminate();

    // Whether a run is held (Running or Ended).
    bool IsHeld() const;

    // Called on the output thread with each chunk, as read (not zero-terminated).
    virtual void OnOutput(const char* text, std::size_t count);
    // Called on the input thread: fill `buffer` (room for kChunkSize bytes) and
    // set `length` (0 writes nothing), return true to have it written, false to
    // end the input thread. The default waits 100 ms and writes nothing, which
    // probes the pipe: the thread ends once the child's side is gone. A hook
    // that waits must also return (false) once StopRequested() is true.
    virtual bool GetInput(char* buffer, std::size_t& length);

    // Waits until every run that a runner left to finish on its own (see
    // ShutdownLettingRunFinish) has ended. A front-end calls it before its
    // process exits: the converter's output pipe must keep its reader, or the
    // converter's next write would end it (SIGPIPE) before its work is done.
    static void WaitForUnattendedRuns();
    // How many such runs are still going.
    static int UnattendedRuns();

    // Pure helpers for command lines, by the rules above.
    static std::vector<std::string> SplitCommandLine(std::string_view commandLine);
    static std::string QuoteArgument(std::string_view argument);

  protected:
    // Ends a run still going (kills its group), stops the worker threads and
    // waits for them; afterwards no thread touches this object. Idempotent.
    // A hook must not wait for the thread that calls this.
    void Shutdown();
    // Shutdown for a window that closes during a run: the converter is not
    // stopped. Its standard input is closed (one waiting at a prompt reads end
    // of input), its output is read and dropped until it ends, and then
    // whatever it left in its group is ended, as Terminate does. No hook is
    // called again and no thread touches this object afterwards. A run whose
    // converter has already ended is ended at once, as Terminate does.
    void ShutdownLettingRunFinish();
    // True once Shutdown has begun, or while a newer run replaces an old one's
    // threads; hooks that wait use it to return.
    bool StopRequested() const;

  private:
    struct Run;
    // The run whose worker thread is the caller; null on other threads.
    static thread_local Run* s_threadRun;
    static void OutputThread(CRedirectedProcess* self, Run* run);
    static void InputThread(CRedirectedProcess* self, Run* run);
    static void FinishUnattended(std::unique_ptr<Run> run);
    void StopAndJoinRuns(Run* keep, std::unique_ptr<Run>& kept);
    void JoinFinishedRuns();
    // Hands one read (or, with `end`, the end of the stream) on to OnOutput.
    // `carry` belongs to the run: bytes a build keeps back for the next read.
    virtual void HandleRead(const char* data, std::size_t count, bool end, std::string& carry);

    Run* m_current = nullptr;                 // the held run, null when idle
    std::vector<std::unique_ptr<Run>> m_runs; // every run whose threads are not yet joined
    unsigned long m_exitCode = 0;
    std::atomic<bool> m_shuttingDown{false};
};

// The wide-character build: OnOutput gets the child's output decoded to wide
// characters. Converters write UTF-8 or the 8-bit code set of the locale:
// what is valid UTF-8 is read as UTF-8, every other byte as a character of the
// locale's code set (Windows-1252 when the locale's code set is UTF-8 or
// ASCII, the code page these converters come from). A multi-byte character
// split between two reads is held back and handed on whole with the next read.
class CRedirectedProcessW : public CRedirectedProcess {
  public:
    using CRedirectedProcess::Start;
    // The command line as wide text (converted to UTF-8, then split).
    bool Start(const std::wstring& commandLine);

    // Called on the output thread with the decoded characters of each read.
    virtual void OnOutput(const wchar_t* text, std::size_t count);

    // The characters of the bytes 0x80..0xFF in an 8-bit code set, named as
    // the locale names it ("ISO-8859-15"). Windows-1252 for UTF-8 and ASCII,
    // and for a code set (or a byte) the system cannot decode.
    using EightBitTable = std::array<char32_t, 128>;
    static EightBitTable MakeEightBitTable(const char* codeSet);
    // The table of the locale's code set, made on first use.
    static const EightBitTable& LocaleEightBitTable();

    // Appends the characters of carry + bytes to `out`; an unfinished
    // sequence at the end stays in `carry` for the next call, unless `end`,
    // when its bytes are read like any other that is not UTF-8. Bytes that
    // are not UTF-8 become the characters `eightBit` gives them (the locale's
    // table when null).
    static void DecodeUtf8(const char* bytes, std::size_t count, std::string& carry, std::wstring& out,
                           bool end, const EightBitTable* eightBit = nullptr);

  private:
    // The narrow hook is not used by this build.
    void OnOutput(const char* text, std::size_t count) final;
    void HandleRead(const char* data, std::size_t count, bool end, std::string& carry) override;
};
