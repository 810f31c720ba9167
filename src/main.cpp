// Placeholder entry point; the window comes with the program-entry module.
int main()
{
    return 0;
}
