// A program that only carries a manifest resource for manifest_test.cpp; it is never run.
int main()
{
    return 0;
}
