// A main() for fuzz targets built without libFuzzer: feeds each file named on
// the command line, and each file inside each directory named (in name
// order), to LLVMFuzzerTestOneInput. With no arguments it feeds standard
// input as one input. A broken property aborts inside the target.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void feed(const std::vector<char>& bytes)
{
    // A copy of exactly the input's size, so a read past its end is caught
    // by the address sanitizer as it would be under libFuzzer.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

bool feed_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    feed(std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        feed(std::vector<char>(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()));
        std::cerr << "replayed standard input\n";
        return 0;
    }

    std::size_t replayed = 0;
    bool all_read = true;
    const auto count = [&](bool read) {
        if (read)
            ++replayed;
        else
            all_read = false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
            if (error) {
                std::cerr << "cannot list " << path << ": " << error.message() << "\n";
                all_read = false;
            }
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
                count(feed_file(file));
        } else {
            count(feed_file(path));
        }
    }
    std::cerr << "replayed " << replayed << " inputs\n";
    return all_read ? 0 : 1;
}
