// Releases a format tree (or subtree) from the given node. The back links
// are never followed, so each node is released once. The walk is iterative
// (left children are rotated onto the right chain), so neither a long list
// nor deep nesting can exhaust the stack.
#include "f123.h"
#include "base/mem123.h"
#include "files/files123.h"

long desc123released = 0; // del123fmt, del123labs and del123dd count here

fc *del123fmt(fc *ct_ptr)
{
    // What is kept of a tree's walk (the subfield view's) is kept no longer.
    if (ct_ptr != nullptr) ++desc123released;
    fc *node = ct_ptr;
    while (node != nullptr) {
        if (node->left != nullptr) {
            fc *l = node->left;
            node->left = l->right;
            l->right = node;
            node = l;
        } else {
            fc *n = node->right;
            node->right = nullptr;
            node->back = nullptr;
            mem123put(node);
            node = n;
        }
    }
    return nullptr;
}
